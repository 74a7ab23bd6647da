/*
 * Writes and reads 4-bit uncompressed bitmap files that use the fixed 16-colour palette.
 * EncodeBmp4 writes the file header, info header, palette and then the rows from the bottom up,
 * two pixels a byte. DecodeBmp4 accepts only that exact layout: it checks each header field
 * against the value the encoder writes before unpacking any pixels. Both use RowBytes, so they
 * agree on row padding.
 */
#include "controls/images/generator/Bmp4.h"

#include <QtEndian>

#include "controls/images/generator/Palette.h"

namespace VarnelImages {
namespace {

constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
constexpr int kPaletteSize = 16 * 4;
// 14 + 40 + 64 = 118 bytes precede the pixels.
constexpr int kPixelOffset = kFileHeaderSize + kInfoHeaderSize + kPaletteSize;  // 118
// 2835 * 0.0254 is about 72.0 dots per inch.
constexpr int32_t kPixelsPerMetre = 2835;                                       // 72 dpi

int RowBytes(int width) {
    // Half a byte a pixel, rounded up and then padded to 4 bytes. Width 13 needs 7 bytes and is
    // padded to 8; width 16 needs 8 exactly.
    return ((width + 1) / 2 + 3) / 4 * 4;
}

// Bitmap fields are little-endian regardless of the host's byte order.
void Put16(QByteArray& out, uint16_t v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void Put32(QByteArray& out, uint32_t v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// No bounds check: callers must first make sure `at + 2` (or `at + 4` for Get32) lies within the
// buffer.
uint16_t Get16(const QByteArray& in, int at) {
    return qFromLittleEndian<uint16_t>(in.constData() + at);
}
uint32_t Get32(const QByteArray& in, int at) {
    return qFromLittleEndian<uint32_t>(in.constData() + at);
}

QVector<QRgb> StandardColourTable() {
    return QVector<QRgb>(kPalette.begin(), kPalette.end());
}

}  // namespace

QByteArray EncodeBmp4(const QImage& indexed) {
    const int width = indexed.width();
    const int height = indexed.height();
    const int rowBytes = RowBytes(width);
    // The product is computed as uint32 so that the file size fields can be written directly.
    const uint32_t imageBytes = uint32_t(rowBytes) * uint32_t(height);

    QByteArray out;
    out.reserve(kPixelOffset + int(imageBytes));
    out.append("BM", 2);
    Put32(out, kPixelOffset + imageBytes);
    Put32(out, 0);  // reserved
    Put32(out, kPixelOffset);
    Put32(out, kInfoHeaderSize);
    Put32(out, uint32_t(width));
    Put32(out, uint32_t(height));  // positive: rows stored bottom-up
    Put16(out, 1);                 // planes
    Put16(out, 4);                 // bits per pixel
    Put32(out, 0);                 // no compression
    Put32(out, imageBytes);
    Put32(out, kPixelsPerMetre);
    Put32(out, kPixelsPerMetre);
    Put32(out, 16);  // colours used
    Put32(out, 0);   // all colours important
    // Each palette entry is stored blue, green, red, then a zero byte.
    for (QRgb c : kPalette) {
        const char entry[4] = {char(qBlue(c)), char(qGreen(c)), char(qRed(c)), 0};
        out.append(entry, 4);
    }
    // Rows are written from the last scanline to the first, as a positive height requires.
    for (int y = height - 1; y >= 0; --y) {
        QByteArray row(rowBytes, '\0');
        const uchar* line = indexed.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            // Even x takes the high nibble and odd x the low one: indices 3 then 10 pack to 0x3A.
            // Padding bytes stay zero from the row's initial fill, which keeps the output
            // identical for the same image.
            const uchar index = line[x] & 0x0F;
            row[x / 2] = char(row[x / 2] | (x % 2 == 0 ? index << 4 : index));
        }
        out.append(row);
    }
    return out;
}

QImage DecodeBmp4(const QByteArray& bytes, QString* error) {
    // Sets the reason only when `error` is given, and always returns a null image.
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return QImage();
    };
    // The size check comes first, so every later header and palette read falls inside the 118
    // bytes already known to be there.
    if (bytes.size() < kPixelOffset || !bytes.startsWith("BM")) return fail("not a bitmap file");
    const int32_t width = int32_t(Get32(bytes, 18));
    const int32_t height = int32_t(Get32(bytes, 22));
    // The 4096 limit keeps rowBytes * height at 8 MiB or less, well within uint32 and int.
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return fail(QString("unexpected size %1 x %2").arg(width).arg(height));
    const uint32_t imageBytes = uint32_t(RowBytes(width)) * uint32_t(height);
    if (Get32(bytes, 14) != kInfoHeaderSize) return fail("header is not a BITMAPINFOHEADER");
    if (Get16(bytes, 26) != 1 || Get16(bytes, 28) != 4)
        return fail(QString("%1 bits per pixel, not 4").arg(Get16(bytes, 28)));
    if (Get32(bytes, 30) != 0) return fail("compressed");
    if (Get32(bytes, 10) != kPixelOffset) return fail("pixels not right after the palette");
    // The declared size and the actual buffer size must both match exactly, so truncated files and
    // files with trailing bytes are both rejected.
    if (Get32(bytes, 2) != kPixelOffset + imageBytes ||
        uint32_t(bytes.size()) != kPixelOffset + imageBytes)
        return fail("file size does not match the image size");
    if (Get32(bytes, 34) != imageBytes) return fail("image size field is wrong");
    if (Get32(bytes, 46) != 16) return fail("palette does not hold 16 colours");
    for (int i = 0; i < 16; ++i) {
        const int at = kFileHeaderSize + kInfoHeaderSize + 4 * i;
        // The palette is stored blue first, so bytes at + 2, + 1 and + 0 give red, green and blue.
        const QRgb c = qRgb(uchar(bytes[at + 2]), uchar(bytes[at + 1]), uchar(bytes[at]));
        if (c != kPalette[size_t(i)] || bytes[at + 3] != 0)
            return fail(QString("palette entry %1 is not the standard colour").arg(i));
    }
    QImage image(width, height, QImage::Format_Indexed8);
    image.setColorTable(StandardColourTable());
    const int rowBytes = RowBytes(width);
    for (int y = 0; y < height; ++y) {
        // Image row y comes from stored row height - 1 - y; for height 10, y = 0 reads offset 118
        // + 9 * rowBytes.
        const char* row = bytes.constData() + kPixelOffset + (height - 1 - y) * rowBytes;
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const uchar pair = uchar(row[x / 2]);
            line[x] = x % 2 == 0 ? pair >> 4 : pair & 0x0F;
        }
    }
    return image;
}

}  // namespace VarnelImages
