// 4-bit Windows bitmap files: BITMAPFILEHEADER, BITMAPINFOHEADER, the 16-entry standard palette,
// bottom-up rows of two pixels a byte, each row padded to 4 bytes.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace VarnelImages {

// The file bytes of `indexed` (Format_Indexed8, every index below 16). The same image always
// gives the same bytes.
QByteArray EncodeBmp4(const QImage& indexed);

// Reads a file made as EncodeBmp4 makes them into a Format_Indexed8 image with the standard
// palette. Anything else (other depth, compression, palette, size fields, truncated data) gives a
// null image and says why in `error`.
QImage DecodeBmp4(const QByteArray& bytes, QString* error);

}  // namespace VarnelImages
