// The tank tile on the offscreen raster (release build):
//   FullPaint/new_texts:0   the whole face of a tank with every line, half full with water and
//                           a status image, painted by TankPainter into a 160 x 160 image, the
//                           same values each time (the texts keep their layouts)
//   FullPaint/new_texts:1   the same, every text line different from the paint before
//   BareImage               only "Tank.bmp" into the same image: the floor under both
//   StatusTemperatureOnly   a VQTank shown on screen given a status that changes only the
//                           temperature, then Qt's event delivery; counter repaints_per_event
//   StatusUnchanged         the same status again and again; counter repaints_per_event
// Run: build/release/bench/tank_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <memory>

#include "controls/VQTank.h"
#include "controls/tank/TankPainter.h"
#include "controls/tests/widgets/tank_test_support.h"

namespace {

using tank_test::CountingTank;
using Varnel::TankFace;
using Varnel::TankPainter;

void App() {
    static int argc = 1;
    static char name[] = "tank_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
}

// Tank 1: 15000 of 30000 L with 400 L of water, every line and state 2 (falling) shown.
TankFace Face() {
    TankFace face;
    face.number = 1;
    face.name = QStringLiteral("Tank 1 U95");
    face.capacity = 30000;
    face.gaugeVolume = 15000;
    face.gaugeUllage = 15000;
    face.gaugeTemperature = 14.5;
    face.gaugeLevel = 1.25;
    face.gaugeWaterVolume = 400;
    face.gaugeWaterLevel = 0.05;
    face.state = 2;
    return face;
}

// The same tank a little later: every figure (and so every line) differs.
TankFace LaterFace() {
    TankFace face = Face();
    face.number = 2;
    face.gaugeVolume = 14990;
    face.gaugeUllage = 15010;
    face.gaugeTemperature = 14.6;
    face.gaugeLevel = 1.249;
    face.gaugeWaterVolume = 401;
    return face;
}

QImage Target() {
    QImage image(160, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

constexpr QRect kWhole(0, 0, 160, 160);

// Argument 0: the same face every time (the texts keep their layouts); 1: every line new.
void FullPaint(benchmark::State& state) {
    App();
    const TankPainter painter(Varnel::LoadTankImages());
    const TankFace faces[2] = {Face(), state.range(0) == 0 ? Face() : LaterFace()};
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    QImage image = Target();
    int i = 0;
    for (auto _ : state) {
        QPainter p(&image);
        painter.Paint(p, faces[++i % 2], kWhole, locale);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BareImage(benchmark::State& state) {
    App();
    const QPixmap outline = Varnel::LoadTankImages().tank;
    if (outline.isNull()) {
        state.SkipWithError("Tank.bmp is not embedded");
        return;
    }
    QImage image = Target();
    for (auto _ : state) {
        QPainter p(&image);
        p.drawPixmap(0, 0, outline);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

std::unique_ptr<CountingTank> ShownTank() {
    App();
    const TankFace f = Face();
    auto tank = std::make_unique<CountingTank>(
        7, f.number, f.name, 0, 1, QStringLiteral("Unleaded 95"), f.gaugeVolume, f.gaugeVolume,
        f.gaugeUllage, f.gaugeTemperature, f.gaugeLevel, f.gaugeWaterVolume, f.gaugeWaterLevel,
        f.capacity, 2.5, 1, 1, f.state, 0);
    tank->show();
    QCoreApplication::processEvents();
    return tank;
}

// Sends the shown tank's own values with the given temperature and lets Qt deliver the repaint
// it asked for, if any.
void SendStatus(CountingTank& tank, double temperature) {
    const TankFace f = Face();
    tank.StatusEventSink(f.gaugeVolume, f.gaugeVolume, f.gaugeUllage, temperature, f.gaugeLevel,
                         f.gaugeWaterVolume, f.gaugeWaterLevel, f.number, f.name, 1,
                         QStringLiteral("Unleaded 95"), 0, f.capacity, 2.5, 1, 1, f.state, 0);
    QCoreApplication::processEvents();
}

void StatusTemperatureOnly(benchmark::State& state) {
    auto tank = ShownTank();
    int64_t events = 0;
    const int64_t before = tank->paints;
    for (auto _ : state) SendStatus(*tank, ++events % 2 == 0 ? 14.5 : 14.6);
    state.counters["repaints_per_event"] = double(tank->paints - before) / double(events);
}

void StatusUnchanged(benchmark::State& state) {
    auto tank = ShownTank();
    int64_t events = 0;
    const int64_t before = tank->paints;
    for (auto _ : state) {
        SendStatus(*tank, Face().gaugeTemperature);
        ++events;
    }
    state.counters["repaints_per_event"] = double(tank->paints - before) / double(events);
}

BENCHMARK(FullPaint)->ArgName("new_texts")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareImage)->Unit(benchmark::kMicrosecond);
BENCHMARK(StatusTemperatureOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(StatusUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
