#include "controls/pump/FiguresFrame.h"

#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace Varnel::detail {

namespace {

struct Frame {
    QTimer timer;
    std::vector<std::pair<QPointer<QWidget>, QRegion>> pending;

    Frame() {
        timer.setSingleShot(true);
        timer.setInterval(FiguresFrame::kFrameMs);
        QObject::connect(&timer, &QTimer::timeout, [] { FiguresFrame::Flush(); });
    }
};

// Made on first use on the GUI thread and kept for the process (its timer must not outlive the
// application's event dispatcher in a destructor at exit).
Frame& TheFrame() {
    static Frame* frame = new Frame;
    return *frame;
}

}  // namespace

void FiguresFrame::Repaint(QWidget* widget, const QRect& rect) {
    Frame& frame = TheFrame();
    auto it = std::find_if(frame.pending.begin(), frame.pending.end(),
                           [widget](const auto& p) { return p.first == widget; });
    if (it != frame.pending.end()) {
        it->second += rect;
    } else {
        frame.pending.emplace_back(widget, QRegion(rect));
    }
    if (!frame.timer.isActive()) frame.timer.start();
}

void FiguresFrame::Flush() {
    Frame& frame = TheFrame();
    frame.timer.stop();
    const auto pending = std::exchange(frame.pending, {});
    for (const auto& [widget, region] : pending) {
        if (widget) widget->update(region);
    }
}

}  // namespace Varnel::detail
