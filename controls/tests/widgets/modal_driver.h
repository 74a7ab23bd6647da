// Driving modal popups from a test: each time a modal window opens (QDialog::exec runs its own
// event loop), the next action is run on it, for example a QTest click on one of its buttons.
// A popup that opens when no action is left, a popup that stays open after its action, or an
// action whose popup never opens within the time limit fails the test (and the popup is closed),
// so the test never hangs.
//
//   ModalDriver driver({[](QWidget* w) { QTest::mouseClick(Popup(w)->AuthButton(), Qt::LeftButton); }});
//   QTest::mouseClick(&pump, Qt::LeftButton);   // opens the popup; returns when it closed
//   EXPECT_TRUE(driver.Done());
#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

class ModalDriver {
public:
    using Action = std::function<void(QWidget* modal)>;

    explicit ModalDriver(std::vector<Action> actions, int timeoutMs = 5000)
        : _actions(std::move(actions)), _timeoutMs(timeoutMs) {
        _clock.start();
        QObject::connect(&_poll, &QTimer::timeout, [this] { Poll(); });
        _poll.start(5);
    }

    // Every action ran.
    bool Done() const { return _next == _actions.size(); }
    size_t Handled() const { return _next; }

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) {
            _current = nullptr;  // the next showing, even of the same popup, is a new one
            if (!Done() && _clock.elapsed() > _timeoutMs) {
                ADD_FAILURE() << "popup " << _next << " never opened";
                _next = _actions.size();
            }
            return;
        }
        if (modal == _current) {
            // The action left it open: close it rather than hang.
            if (_clock.elapsed() > _timeoutMs) {
                ADD_FAILURE() << "popup " << _next << " stayed open";
                if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
                _clock.restart();
            }
            return;
        }
        _current = modal;
        if (Done()) {
            ADD_FAILURE() << "an unexpected popup opened: " << modal->metaObject()->className();
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
            return;
        }
        _clock.restart();
        _actions[_next++](modal);
    }

    std::vector<Action> _actions;
    size_t _next = 0;
    int _timeoutMs;
    QWidget* _current = nullptr;
    QElapsedTimer _clock;
    QTimer _poll;
};
