/*
 * Beeps through a replaceable sink: while a ScopedBeeper lives, its function takes each beep in
 * place of QApplication::beep, and the guard restores the sink it displaced when it ends.
 */
#include "controls/pump/Beep.h"

#include <QApplication>

#include <utility>

namespace Varnel::detail {

namespace {

std::function<void()>& Sink() {
    static std::function<void()> sink;
    return sink;
}

}  // namespace

void Beep() {
    if (Sink()) {
        Sink()();
    } else {
        QApplication::beep();
    }
}

// std::exchange installs the new sink and keeps the old one for the destructor to put back, so
// nested guards must end in reverse order.
ScopedBeeper::ScopedBeeper(std::function<void()> beep) : _previous(std::exchange(Sink(), std::move(beep))) {}

ScopedBeeper::~ScopedBeeper() { Sink() = std::move(_previous); }

}  // namespace Varnel::detail
