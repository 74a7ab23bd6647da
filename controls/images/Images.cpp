// Loading the embedded images: one decode per name and transparency, shared by every widget.
#include "controls/images/Images.h"

#include <QHash>
#include <QImage>
#include <QtDebug>

namespace Varnel {

namespace {

constexpr QRgb kTransparentColour = 0xFF800080;  // purple 128, 0, 128

QString ResourcePath(const QString& name) { return QStringLiteral(":/Varnel/") + name; }

}  // namespace

QImage VarnelImageData(const QString& name, Transparency transparency) {
    QImage image(ResourcePath(name));
    if (image.isNull()) {
        qWarning("Varnel: no embedded image %s", qPrintable(name));
        return image;
    }
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (transparency == Transparency::kPurpleTransparent) {
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (row[x] == kTransparentColour) row[x] = 0;
            }
        }
    }
    return image;
}

QPixmap VarnelImage(const QString& name, Transparency transparency) {
    // Keyed by name and transparency; the GUI thread is the only user.
    static QHash<QString, QPixmap> cache;
    const QString key = (transparency == Transparency::kPurpleTransparent ? QLatin1Char('T') : QLatin1Char('O')) + name;
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;
    // Premultiplied: the raster engine draws it without converting on every paint.
    QPixmap pixmap = QPixmap::fromImage(
        VarnelImageData(name, transparency).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    cache.insert(key, pixmap);
    return pixmap;
}

}  // namespace Varnel
