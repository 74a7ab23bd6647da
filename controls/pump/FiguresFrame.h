// FiguresFrame: the repaints of the pumps' running figures, gathered and made together once per
// frame of kFrameMs. A busy forecourt changes the figures of many pumps many times a second;
// painted one event at a time, each repaint pays for the whole paint machinery from a cold cache,
// while one pass over every pump that changed in the frame pays for it once. Whole-face repaints
// (state, reservation, grade, stack) are not delayed.
//
// GUI thread only.
#pragma once

#include <QRect>

class QWidget;

namespace Varnel::detail {

class FiguresFrame {
public:
    static constexpr int kFrameMs = 40;

    // Repaints `rect` of `widget` at the end of the current frame (the first repaint starts one).
    // A widget deleted meanwhile is left out.
    static void Repaint(QWidget* widget, const QRect& rect);

    // Makes the gathered repaints now (QWidget::update), for tests.
    static void Flush();
};

}  // namespace Varnel::detail
