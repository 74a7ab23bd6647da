// The Qt side of the component's tests: one application object for the test program, and
// waiting for a condition while Qt delivers its events (the component's timers and signals).
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

#include <gtest/gtest.h>

// Made on first use and deleted when the tests are over (a gtest environment's TearDown), while
// Qt's own globals are still there: deleted at exit after them (a static application object),
// its destructor would touch the input devices that QTest's events register; never deleted, the
// font database's memory would be reported as leaked.
inline QApplication*& AppSlot() {
    static QApplication* app = nullptr;
    return app;
}

class AppEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        delete AppSlot();
        AppSlot() = nullptr;
    }
};

inline QApplication& App() {
    static int argc = 1;
    static char name[] = "varnel_test";
    static char* argv[] = {name, nullptr};
    if (AppSlot() == nullptr) {
        AppSlot() = new QApplication(argc, argv);
        ::testing::AddGlobalTestEnvironment(new AppEnvironment);
    }
    return *AppSlot();
}

// Processes Qt events until `done` holds; false when `ms` pass first.
inline bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}
