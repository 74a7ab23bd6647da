// What the tank widget's tests share: painting a face into an image, looking for ink in a
// rectangle, counting a widget's repaints, and switching the default locale for one test.
// (Comparisons with the resource images: pixel_probe.h.)
#pragma once

#include <QCoreApplication>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QString>

#include <functional>

#include "controls/VQTank.h"
#include "controls/tank/TankPainter.h"

namespace tank_test {

// A white 160 x 160 canvas.
inline QImage Canvas() {
    QImage image(Varnel::TankPainter::kSize, Varnel::TankPainter::kSize, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

// `face` painted by `painter` onto a white canvas, the whole face being the clip.
inline QImage PaintFace(const Varnel::TankPainter& painter, const Varnel::TankFace& face,
                        const QLocale& locale, const QRect& clip = QRect(0, 0, 160, 160)) {
    QImage image = Canvas();
    QPainter p(&image);
    painter.Paint(p, face, clip, locale);
    return image;
}

// Pixels in `rect` whose colour passes `test`.
inline int CountPixels(const QImage& image, const QRect& rect,
                       const std::function<bool(QColor)>& test) {
    int n = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) n += test(image.pixelColor(x, y)) ? 1 : 0;
    }
    return n;
}

inline bool IsWhite(QColor c) {
    return c.red() == 255 && c.green() == 255 && c.blue() == 255;
}
inline bool IsDark(QColor c) {
    return c.red() < 100 && c.green() < 100 && c.blue() < 100;
}
inline bool IsRedInk(QColor c) {
    return c.red() > 200 && c.green() < 100 && c.blue() < 100;
}
inline int Ink(const QImage& image, const QRect& rect) {
    return CountPixels(image, rect, [](QColor c) { return !IsWhite(c); });
}

// A tank that counts its paints.
class CountingTank : public Varnel::VQTank {
public:
    using VQTank::VQTank;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        VQTank::paintEvent(event);
    }
};

// The paints `tank` (shown) makes for what `change` does.
inline int PaintsFor(CountingTank& tank, const std::function<void()>& change) {
    QCoreApplication::processEvents();
    tank.paints = 0;
    change();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    return tank.paints;
}

// Sets the default locale (and so the string table's language) for one scope.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale& locale) : _previous(QLocale()) {
        QLocale::setDefault(locale);
    }
    ~LocaleScope() { QLocale::setDefault(_previous); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    QLocale _previous;
};

}  // namespace tank_test
