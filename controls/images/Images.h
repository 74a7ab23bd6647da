// The library's embedded images (Qt resources ":/Varnel/<name>", the 16-colour BMP files of
// controls/images/), loaded once per process and kept as pixmaps.
//
// GUI thread only (pixmaps belong to it); a QApplication must exist.
#pragma once

#include <QPixmap>
#include <QString>

namespace Varnel {

// Whether purple (red 128, green 0, blue 128) is drawn or left out.
enum class Transparency { kOpaque, kPurpleTransparent };

// The resource image `name` ("Pump.bmp", "Stack0.bmp" ...) as a pixmap. With
// kPurpleTransparent every purple pixel is fully transparent and the rest opaque. The first call
// per name and transparency loads the file; later calls return the same (shared) pixmap.
// A name with no resource gives a null pixmap and a warning on the Qt log: painters skip null
// pixmaps, so a missing image leaves a gap instead of stopping the widget.
QPixmap VarnelImage(const QString& name, Transparency transparency);

// The same image as a QImage in ARGB32 (transparency applied as above); null when missing.
// For tests and tools that compare pixels.
QImage VarnelImageData(const QString& name, Transparency transparency);

}  // namespace Varnel
