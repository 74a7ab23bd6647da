// The pump face and a forecourt of pump tiles, on the offscreen raster (release build):
//   FaceFullPaint     one whole face with every area drawn (number, figures, grade, images)
//   FaceFiguresPaint  the repaint of a figures-only change (volume and value lines)
//   FaceBareImages    only the face's images (body, nozzle, stack, status): the floor under both
//   Forecourt64/1     64 registered tiles on one window, each pump sent 4 status events a second
//                     (running volume and value) through a live wyrlan for a few seconds: the GUI
//                     thread's CPU time (drain, sinks, paints) as a share of one core,
//                     counter gui_cpu_percent; the injecting thread's time is left out.
//   Forecourt64/0     the same with the window hidden: drain and sinks without the paints.
// Run: build/release/bench/pump_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QTimer>

#include <time.h>

#include <atomic>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "controls/Quendril.h"
#include "controls/VQPump.h"
#include "controls/pump/PumpFacePainter.h"
#include "controls/tests/event_injector.h"
#include "quendril/api/api_table.h"
#include "quendril/include/quendril_control.h"
#include "wyrlan/testing/server_process.h"

namespace {

using Varnel::PumpFace;
using Varnel::PumpFacePainter;

QApplication& App() {
    static int argc = 1;
    static char name[] = "pump_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A busy face: every area has something to draw.
PumpFace BusyFace(int i) {
    PumpFace face;
    face.number = 12;
    face.state = 3;
    face.reservedFor = 3;
    face.hose = 1;
    face.stackCount = 2;
    face.volume = 12.345 + i * 0.01;
    face.value = 1234.5 + i * 0.01;
    face.price = 1.599;
    face.grade = QStringLiteral("Diesel");
    face.volumeFormat = 9;
    face.valueFormat = 10;
    face.priceFormat = 1;
    return face;
}

void PaintLoop(benchmark::State& state, const QRegion& clip, bool imagesOnly) {
    App();
    const PumpFacePainter& painter = PumpFacePainter::Shared();
    QImage target(80, 80, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    int i = 0;
    for (auto _ : state) {
        QPainter p(&target);
        p.setClipRegion(clip);
        const PumpFace face = BusyFace(i++);
        if (imagesOnly) {
            painter.PaintImages(p, face);
        } else {
            painter.Paint(p, face, clip);
        }
    }
    benchmark::DoNotOptimize(target.bits());
}

void FaceFullPaint(benchmark::State& state) { PaintLoop(state, QRegion(0, 0, 80, 80), false); }
void FaceFiguresPaint(benchmark::State& state) { PaintLoop(state, QRegion(PumpFacePainter::kFiguresRect), false); }
void FaceBareImages(benchmark::State& state) { PaintLoop(state, QRegion(0, 0, 80, 80), true); }

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void Forecourt64(benchmark::State& state) {
    App();
    constexpr int kPumps = 64;
    constexpr int kEventsPerSecond = 4;
    constexpr int kSeconds = 5;
    wyrlan::ServerProcess server;
    if (!server.Start("127.0.0.72")) {
        state.SkipWithError("wyrlan did not start");
        return;
    }
    Varnel::Quendril q;
    const QString host = QString::fromStdString(server.Address());
    if (q.InternalClientLogon(5, 1, QStringLiteral("bench"), 1, QStringLiteral(QUENDRIL_DEFAULT_HASH_KEY), 1, host,
                              static_cast<int16_t>(server.CallPort()), static_cast<int16_t>(server.EventsPort()),
                              10000) != 0) {
        state.SkipWithError("logon failed");
        return;
    }
    QWidget window;
    window.resize(8 * 80, 8 * 80);
    std::vector<std::unique_ptr<Varnel::VQPump>> pumps;
    for (int i = 0; i < kPumps; ++i) {
        // Pumps as loaded: number, physical number and state set, so binding reads nothing.
        auto pump = std::make_unique<Varnel::VQPump>(
            100 + i, static_cast<int16_t>(i + 1), 8, 0, -1, 11, 1, 2, QStringLiteral("Unleaded"), QStringLiteral("ULP"),
            1, 1.599, 0.0, 0.0, 1, QStringLiteral("Pump"), static_cast<int16_t>(i + 1), 1, 1, 1, 2, 0, 1, 0, 2, 0, 0, 1,
            2, 2, &window);
        pump->move((i % 8) * 80, (i / 8) * 80);
        pump->SetQuendril(&q);
        pumps.push_back(std::move(pump));
    }
    const bool shown = state.range(0) != 0;
    if (shown) window.show();

    EventInjector injector;
    if (!injector.LogOn(server, 99) || !injector.TargetDefaultSession()) {
        state.SkipWithError("injector logon failed");
        return;
    }

    // One status record per pump, its running figures changed before each send.
    std::vector<std::vector<QuendrilValue>> records(kPumps);
    for (int p = 0; p < kPumps; ++p) {
        for (const auto& f : quendril::api::FieldsOf(*quendril::api::RecordOfKind(1))) {
            const std::string_view name(f.name);
            QuendrilValue v{static_cast<int32_t>(f.type), 0, 0, 0.0, nullptr};
            if (f.type == quendril::api::Type::kText) v.Text = SysAllocString(name == "PumpName" ? u"Pump" : u"ULP");
            if (name == "PumpID") v.Int = 100 + p;
            if (name == "State") v.Int = 8;
            if (name == "HoseID") v.Int = 11;
            if (name == "HoseNumber" || name == "PriceLevel" || name == "StackSize") v.Int = 1;
            if (name == "GradeID") v.Int = 2;
            if (name == "Price") v.Real = 1.599;
            if (name == "PriceFormat") v.Int = 1;
            if (name == "ValueFormat" || name == "VolumeFormat") v.Int = 2;
            if (name == "Tag" || name == "AttendantID" || name == "AttendantTag" || name == "CardClientID" ||
                name == "CardClientTag" || name == "ReservedBy") {
                v.Int = -1;
            }
            records[p].push_back(v);
        }
    }
    auto figure = [](std::vector<QuendrilValue>& record, std::string_view field) -> double& {
        const auto fields = quendril::api::FieldsOf(*quendril::api::RecordOfKind(1));
        for (size_t i = 0; i < fields.size(); ++i) {
            if (field == fields[i].name) return record[i].Real;
        }
        std::abort();
    };

    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<int> sent{0};
        // The pumps' events spread over each second, as a forecourt sends them.
        std::thread injecting([&] {
            const auto start = std::chrono::steady_clock::now();
            const auto step = std::chrono::microseconds(1000000 / (kPumps * kEventsPerSecond));
            for (int n = 0; !stop; ++n) {
                std::this_thread::sleep_until(start + n * step);
                auto& record = records[n % kPumps];
                figure(record, "Volume") += 0.25;
                figure(record, "Value") += 0.4;
                if (injector.InjectValues(1, record) == 0) ++sent;
            }
        });
        QElapsedTimer wall;
        wall.start();
        const double cpuBefore = ThreadCpuSeconds();
        QEventLoop loop;
        QTimer::singleShot(kSeconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double cpu = ThreadCpuSeconds() - cpuBefore;
        const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
        stop = true;
        injecting.join();
        state.SetIterationTime(seconds);
        state.counters["gui_cpu_percent"] = 100.0 * cpu / seconds;
        state.counters["events_per_s"] = sent / seconds;
        state.counters["us_per_event"] = sent > 0 ? 1e6 * cpu / sent : 0.0;
    }
    for (auto& record : records) {
        for (QuendrilValue& v : record) SysFreeString(v.Text);
    }
    injector.LogOff();
    pumps.clear();
}

BENCHMARK(FaceFullPaint);
BENCHMARK(FaceFiguresPaint);
BENCHMARK(FaceBareImages);
BENCHMARK(Forecourt64)->Arg(1)->Arg(0)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
