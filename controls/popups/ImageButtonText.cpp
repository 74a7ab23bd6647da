/*
 * Picks the image buttons' caption font by caption length and draws the caption over a button
 * image, one pixel lower and further right while the button is pressed, so the text moves with the
 * pressed image.
 */
#include "controls/popups/ImageButtonText.h"

#include <QPainter>

namespace Varnel::detail {

QFont ImageButtonFont(const QString& text) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(text.size() <= 4 ? 14 : 12);
    return font;
}

void DrawImageButtonText(QPainter& painter, const QSize& size, const QString& text, const QFont& font,
                         bool pressed) {
    if (text.isEmpty()) return;
    const int at = pressed ? 2 : 1;
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The box is two pixels smaller than the button, so a 61 x 49 button centres its caption in
    // (1, 1, 59, 47), or (2, 2, 59, 47) when pressed.
    painter.drawText(QRect(at, at, size.width() - 2, size.height() - 2),
                     Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
}

}  // namespace Varnel::detail
