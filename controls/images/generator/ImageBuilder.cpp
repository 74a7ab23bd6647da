/*
 * Turns an ImageSpec into a 16-colour indexed image. Its layers are painted in order onto a
 * transparent canvas through PaintSvgAliased. A layer with an effect is drawn on its own canvas,
 * greyed and then composited over the earlier layers. Quantise then maps each pixel to a palette
 * index or to the transparent index, and the tank image also gets its interior laid in white and
 * checked. The first failing step ends the build with a null image and a message prefixed by the
 * spec's name.
 */
#include "controls/images/generator/ImageBuilder.h"

#include <QPainter>
#include <QSvgRenderer>

#include "controls/images/generator/AliasedPainting.h"
#include "controls/images/generator/Palette.h"
#include "controls/tank/TankStrap.h"

namespace VarnelImages {
namespace {

// Example: alpha 127 counts as transparent and alpha 128 as art.
constexpr int kOpaqueAlpha = 128;  // a pixel at least this opaque is art, below it transparent

QImage BlankCanvas(QSize size) {
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    return canvas;
}

// Each art pixel becomes opaque mid grey (128) or light grey (192). Pure blue has qGray (0 * 11 +
// 0 * 16 + 255 * 5) / 32 = 39, below 100, so it becomes 128 grey.
void ApplyDisabled(QImage& layer) {
    for (int y = 0; y < layer.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < layer.width(); ++x) {
            if (qAlpha(line[x]) < kOpaqueAlpha) continue;
            // The canvas is premultiplied; the colour is unpremultiplied first so that partial
            // alpha does not darken the grey test.
            const QRgb c = qUnpremultiply(line[x]);
            const bool dark = qGray(c) < 100;
            line[x] = dark ? qRgb(128, 128, 128) : qRgb(192, 192, 192);
        }
    }
}

QString PaintLayer(const Layer& layer, const QDir& sources, QImage& canvas) {
    const QString path = sources.filePath(layer.svg);
    QSvgRenderer svg(path);
    if (!svg.isValid()) return QString("cannot read %1").arg(path);
    // The whole layer must lie inside the canvas; a partly outside layer is an error rather than
    // being cropped.
    const QRect area(layer.at, svg.defaultSize());
    if (!canvas.rect().contains(area))
        return QString("%1 (%2 x %3 at %4, %5) does not fit in the image")
            .arg(layer.svg)
            .arg(area.width())
            .arg(area.height())
            .arg(area.x())
            .arg(area.y());
    if (layer.effect == LayerEffect::None) {
        PaintSvgAliased(svg, canvas, layer.at);
        return {};
    }
    // A separate canvas lets the greying touch only this layer's pixels, not the layers painted
    // before it.
    QImage own = BlankCanvas(canvas.size());
    PaintSvgAliased(svg, own, layer.at);
    ApplyDisabled(own);
    QPainter painter(&canvas);
    painter.drawImage(0, 0, own);
    return {};
}

QString Quantise(const QImage& canvas, bool transparent, QImage& indexed) {
    for (int y = 0; y < canvas.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
        uchar* out = indexed.scanLine(y);
        for (int x = 0; x < canvas.width(); ++x) {
            // A faint pixel is an error in an opaque image, or the transparent index in a
            // transparent one.
            if (qAlpha(in[x]) < kOpaqueAlpha) {
                if (!transparent) return QString("pixel %1, %2 is not painted").arg(x).arg(y);
                out[x] = kTransparentIndex;
                continue;
            }
            const QRgb c = qUnpremultiply(in[x]);
            // Alpha is ignored in the comparison; a painted pixel in the transparent colour could
            // not be told apart from a transparent one in the file.
            if (qRgb(qRed(c), qGreen(c), qBlue(c)) == kPalette[kTransparentIndex])
                return QString("pixel %1, %2 is painted in the transparent colour").arg(x).arg(y);
            out[x] = NearestPaletteIndex(c);
        }
    }
    return {};
}

// The interior runs of the fill table become white; white anywhere else would be filled by the
// tank widget's rows too, so the art may not use it.
QString LayTankInterior(QImage& indexed) {
    // A 1-bit mask records which pixels the strap rows cover, for the check that follows.
    QImage interior(indexed.size(), QImage::Format_Mono);
    interior.fill(0);
    for (const Varnel::TTankStrap& row : Varnel::kTankStrap) {
        // Each strap row covers x from `left` to `left + width - 1` on row `y`.
        for (int x = row.left; x < row.left + row.width; ++x) {
            indexed.setPixel(x, row.y, kWhiteIndex);
            interior.setPixel(x, row.y, 1);
        }
    }
    // Runs after all rows are laid, so any white pixel outside the mask must come from the art.
    for (int y = 0; y < indexed.height(); ++y)
        for (int x = 0; x < indexed.width(); ++x)
            if (indexed.pixelIndex(x, y) == kWhiteIndex && interior.pixelIndex(x, y) == 0)
                return QString("pixel %1, %2 is white outside the interior").arg(x).arg(y);
    return {};
}

}  // namespace

BuiltImage BuildImage(const ImageSpec& spec, const QDir& sources) {
    auto fail = [&spec](const QString& why) {
        return BuiltImage{QImage(), spec.name + ": " + why};
    };
    QImage canvas = BlankCanvas(spec.size);
    for (const Layer& layer : spec.layers)
        if (QString error = PaintLayer(layer, sources, canvas); !error.isEmpty())
            return fail(error);

    QImage indexed(spec.size, QImage::Format_Indexed8);
    // The indexed image carries the standard palette, so Quantise's indices map to its colours.
    indexed.setColorTable(QVector<QRgb>(kPalette.begin(), kPalette.end()));
    if (QString error = Quantise(canvas, spec.transparent, indexed); !error.isEmpty())
        return fail(error);
    // The interior is laid only for the tank image, after quantising, so the interior white
    // overwrites whatever the art painted there.
    if (spec.name == kTankImage)
        if (QString error = LayTankInterior(indexed); !error.isEmpty()) return fail(error);
    // An empty message means success.
    return {indexed, {}};
}

}  // namespace VarnelImages
