// Pixel comparisons for the widget tests: a painted image against the library's resource images
// (purple 128, 0, 128 is "don't care") or against another painted image. On a mismatch the
// actual, expected and difference images are written to widget_test_output/ under the test's
// working directory, and the message names them.
#pragma once

#include <QDir>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QString>

#include <ostream>

#include <gtest/gtest.h>

// gtest prints QStrings as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace probe {

constexpr QRgb kPurple = 0xFF800080;

// The resource image as stored (purple kept), ARGB32.
inline QImage Resource(const QString& name) {
    return QImage(QStringLiteral(":/Varnel/") + name).convertToFormat(QImage::Format_ARGB32);
}

inline QString OutputDir() {
    const QString dir = QDir::current().absoluteFilePath(QStringLiteral("widget_test_output"));
    QDir().mkpath(dir);
    return dir;
}

inline QString SafeName(QString label) {
    for (QChar& c : label) {
        if (!c.isLetterOrNumber()) c = QLatin1Char('_');
    }
    return label;
}

// The pixels of `expected` (purple ones not compared) that differ from the part of `actual` at
// `at`; each is marked red in `diff` when one is given (white, the size of `expected`).
inline int DifferingPixels(const QImage& actual, QPoint at, const QImage& expected, QImage* diff = nullptr) {
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    int wrong = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb want = expected.pixel(x, y);
            if (want == kPurple) continue;
            const QPoint p = at + QPoint(x, y);
            const QRgb got = a.rect().contains(p) ? a.pixel(p) : 0;
            if (got != want) {
                ++wrong;
                if (diff != nullptr) diff->setPixel(x, y, qRgb(255, 0, 0));
            }
        }
    }
    return wrong;
}

// Compares `expected` with the part of `actual` at `at`; purple pixels of `expected` are not
// compared. Empty on a match, else a message naming the saved images.
inline QString Compare(const QImage& actual, QPoint at, const QImage& expected, const QString& label) {
    if (expected.isNull()) return QStringLiteral("%1: no expected image").arg(label);
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    QImage diff(expected.size(), QImage::Format_ARGB32);
    diff.fill(Qt::white);
    const int wrong = DifferingPixels(a, at, expected, &diff);
    if (wrong == 0) return QString();
    const QString base = OutputDir() + QLatin1Char('/') + SafeName(label);
    a.copy(QRect(at, expected.size())).save(base + QStringLiteral("_actual.png"));
    expected.save(base + QStringLiteral("_expected.png"));
    diff.save(base + QStringLiteral("_diff.png"));
    return QStringLiteral("%1: %2 pixels differ; see %3_{actual,expected,diff}.png").arg(label).arg(wrong).arg(base);
}

inline QString Compare(const QImage& actual, const QImage& expected, const QString& label) {
    return Compare(actual, QPoint(0, 0), expected, label);
}

// How many pixels of `rect` in `image` have exactly `colour`.
inline int CountColour(const QImage& image, const QRect& rect, QColor colour) {
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (image.pixelColor(x, y).rgb() == colour.rgb()) ++n;
        }
    }
    return n;
}

// "Arial" must come out as the metric-compatible Liberation Sans before text is measured.
inline void ExpectLiberationFonts() {
    const QString family = QFontInfo(QFont(QStringLiteral("Arial"))).family();
    ASSERT_EQ(family, QStringLiteral("Liberation Sans")) << "install fonts-liberation";
}

}  // namespace probe
