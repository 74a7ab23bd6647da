/*
 * Renders an SVG onto an image with hard edges by putting a custom device and engine between
 * QSvgRenderer and an ordinary painter. PaintSvgAliased wraps the target in an AliasedDevice; the
 * painter on that device hands every drawing call to the device's AliasedEngine. The engine opens
 * its own inner QPainter on the same image in begin() with the antialiasing hints off, copies
 * every changed state field except the hints, and forwards each draw. The device and engine exist
 * only for the length of one call.
 */
#include "controls/images/generator/AliasedPainting.h"

#include <QPaintEngine>
#include <QPainter>
#include <QSvgRenderer>

namespace VarnelImages {
namespace {

// Hands each call on to `_painter`, which draws aliased into the image; the state the SVG
// renderer sets is copied except the render hints. Clipping is not passed on: the sources use
// none.
class AliasedEngine final : public QPaintEngine {
public:
    // Declaring every feature makes QPainter pass calls through as they are instead of emulating
    // any of them in terms of other calls.
    explicit AliasedEngine(QImage* target)
        : QPaintEngine(QPaintEngine::AllFeatures), _target(target) {}

    // The device argument is ignored; drawing always goes to `_target`.
    bool begin(QPaintDevice*) override {
        if (!_painter.begin(_target)) return false;
        // The hints are cleared once here and stay cleared, since updateState never forwards hint
        // changes.
        _painter.setRenderHints(
            QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform,
            false);
        return true;
    }
    bool end() override { return _painter.end(); }

    // Only fields marked dirty are copied; hint and clip changes are dropped, so the renderer's
    // antialiasing request never reaches `_painter`.
    void updateState(const QPaintEngineState& state) override {
        const DirtyFlags dirty = state.state();
        if (dirty & DirtyPen) _painter.setPen(state.pen());
        if (dirty & DirtyBrush) _painter.setBrush(state.brush());
        if (dirty & DirtyBrushOrigin) _painter.setBrushOrigin(state.brushOrigin());
        if (dirty & DirtyBackground) _painter.setBackground(state.backgroundBrush());
        if (dirty & DirtyBackgroundMode) _painter.setBackgroundMode(state.backgroundMode());
        if (dirty & DirtyFont) _painter.setFont(state.font());
        // The transform carries the renderer's view-box scaling and the `at` offset; without it
        // the art would land at the image origin at the wrong scale.
        if (dirty & DirtyTransform) _painter.setTransform(state.transform());
        if (dirty & DirtyCompositionMode) _painter.setCompositionMode(state.compositionMode());
        if (dirty & DirtyOpacity) _painter.setOpacity(state.opacity());
    }

    void drawPath(const QPainterPath& path) override { _painter.drawPath(path); }
    // PolylineMode draws an open outline; WindingMode fills by winding; odd-even and convex modes
    // both fall to an odd-even fill.
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        switch (mode) {
            case PolylineMode:
                _painter.drawPolyline(points, count);
                break;
            case WindingMode:
                _painter.drawPolygon(points, count, Qt::WindingFill);
                break;
            default:
                _painter.drawPolygon(points, count, Qt::OddEvenFill);
                break;
        }
    }
    void drawPixmap(const QRectF& r, const QPixmap& pixmap, const QRectF& source) override {
        _painter.drawPixmap(r, pixmap, source);
    }
    void drawImage(const QRectF& r, const QImage& image, const QRectF& source,
                   Qt::ImageConversionFlags flags) override {
        _painter.drawImage(r, image, source, flags);
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        _painter.drawTextItem(p, item);
    }
    // User marks it as neither a raster nor any other built-in engine type.
    Type type() const override { return QPaintEngine::User; }

private:
    QImage* _target;
    QPainter _painter;
};

class AliasedDevice final : public QPaintDevice {
public:
    explicit AliasedDevice(QImage* target) : _target(target), _engine(target) {}
    QPaintEngine* paintEngine() const override { return &_engine; }

protected:
    // Reports the target image's geometry. Example: a 32-pixel-wide image at 2835 dots per metre
    // gives 32 * 1000 / 2835 = 11 mm, and qRound(2835 * 0.0254) = 72 dpi.
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmWidth:
                return _target->width();
            case PdmHeight:
                return _target->height();
            case PdmWidthMM:
                return _target->width() * 1000 / _target->dotsPerMeterX();
            case PdmHeightMM:
                return _target->height() * 1000 / _target->dotsPerMeterY();
            case PdmNumColors:
                return 0;
            case PdmDepth:
                return 32;
            case PdmDpiX:
            case PdmPhysicalDpiX:
                return qRound(_target->dotsPerMeterX() * 0.0254);
            case PdmDpiY:
            case PdmPhysicalDpiY:
                return qRound(_target->dotsPerMeterY() * 0.0254);
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                // The scaled ratio is 1 times QPaintDevice's scale factor, in line with
                // PdmDevicePixelRatio of 1.
                return int(devicePixelRatioFScale());
            default:
                return 0;
        }
    }

private:
    QImage* _target;
    // Mutable because paintEngine() is const yet must return a non-const engine pointer.
    mutable AliasedEngine _engine;
};

}  // namespace

// The painter is declared after the device, so it is destroyed first; its end() reaches the engine
// while the engine still exists.
void PaintSvgAliased(QSvgRenderer& svg, QImage& target, QPoint at) {
    AliasedDevice device(&target);
    QPainter painter(&device);
    // The target rect has the SVG's default size, so the art is drawn one unit to one pixel.
    svg.render(&painter, QRectF(at, svg.defaultSize()));
}

}  // namespace VarnelImages
