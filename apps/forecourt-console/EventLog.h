// The event log pane: one timestamped line per thing that happened, newest at the bottom, the
// oldest dropped beyond a fixed number of lines. Follow() feeds it the component's own events
// (those not handed to a tile) and the connection's changes.
#pragma once

#include <QPlainTextEdit>

#include "controls/Quendril.h"

namespace console {

class EventLog : public QPlainTextEdit {
    Q_OBJECT

public:
    static constexpr int kMaxLines = 2000;

    explicit EventLog(QWidget* parent = nullptr);

    // Adds a line stamped with the time now.
    void Add(const QString& text);

    // Logs the component's events that no tile takes.
    void Follow(Varnel::Quendril* component);
};

}  // namespace console
