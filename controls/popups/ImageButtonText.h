// What the image buttons share: the caption's font rule and the caption's place on the image.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>

class QPainter;

namespace Varnel::detail {

// "Arial" 14 points for captions of at most 4 characters, 12 points for longer ones.
QFont ImageButtonFont(const QString& text);

// The caption, black, centred both ways in the button's rectangle moved one pixel right and down
// (two while pressed); nothing for a null or empty caption.
void DrawImageButtonText(QPainter& painter, const QSize& size, const QString& text, const QFont& font,
                         bool pressed);

}  // namespace Varnel::detail
