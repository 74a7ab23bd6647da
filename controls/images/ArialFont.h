// The widgets' text font: "Arial" in a size given in pixels, as the faces and lists are laid out.
// fontconfig answers the name with the metric-compatible Liberation Sans (fonts-liberation).
#pragma once

#include <QFont>

namespace Varnel {

inline QFont ArialPixels(int pixels, bool bold = false) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

}  // namespace Varnel
