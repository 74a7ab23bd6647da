/*
 * Builds, once, the ordered list of image specifications, each giving a bitmap's name, its pixel
 * size, whether purple is transparent in it, and the SVG layers painted bottom first. Helper
 * functions expand families of related entries, the stack counters and the action buttons, and
 * BuildTable appends the groups in a fixed order. An entry's position matters as well as its name:
 * Scenes takes the built images indexed in this table's order, so reordering entries changes which
 * image each index refers to.
 */
#include "controls/images/generator/ImageTable.h"

namespace VarnelImages {
namespace {

// Shared sizes. Every layer of an entry using one of them must fit inside it, because the builder
// refuses a layer that does not fit.
constexpr QSize kPumpFace(62, 80);
constexpr QSize kStack(52, 13);
constexpr QSize kNozzle(18, 69);
constexpr QSize kStatus(45, 35);
constexpr QSize kStatusShort(45, 23);
constexpr QSize kButton(61, 49);
constexpr QSize kMark(20, 34);
constexpr QSize kToolbox(16, 16);

// Stack counters: five ticket slots, the first `count` of them filled, and a plus sign after them
// for five or more.
ImageSpec Stack(int count) {
    // The slots layer goes first so the tickets paint over it. Tickets step 9 pixels apart: count
    // 3 places them at x 0, 9 and 18, and count 5 reaches x 36. Only count 5 adds the extra layer,
    // at x 45.
    ImageSpec spec{QString("Stack%1.bmp").arg(count), kStack, true, {{"stack/slots.svg"}}};
    for (int i = 0; i < count; ++i) spec.layers.push_back({"stack/ticket.svg", QPoint(i * 9, 0)});
    if (count == 5) spec.layers.push_back({"stack/more.svg", QPoint(45, 0)});
    return spec;
}

// The symbol of a 61 x 49 button sits in the middle of the face; pressed, the face and symbol
// move one pixel down and to the right, as the widget moves the button's text.
constexpr QPoint kSymbolAt(14, 8);
// kSymbolAt moved by (1, 1), matching the one-pixel shift of the pressed face.
constexpr QPoint kSymbolPressedAt(15, 9);

// Expands one action into two or three entries in a fixed order: Disabled (only when hasDisabled),
// then Enabled, then Pressed. Only the disabled entry's symbol carries LayerEffect::Disabled.
// Cancel passes false, so the table has no CancelDisabled.bmp.
std::vector<ImageSpec> ActionButton(const QString& prefix, const QString& symbol,
                                    bool hasDisabled) {
    std::vector<ImageSpec> specs;
    if (hasDisabled)
        specs.push_back({prefix + "Disabled.bmp",
                         kButton,
                         false,
                         {{"buttons/disabled.svg"}, {symbol, kSymbolAt, LayerEffect::Disabled}}});
    specs.push_back(
        {prefix + "Enabled.bmp", kButton, false, {{"buttons/raised.svg"}, {symbol, kSymbolAt}}});
    specs.push_back({prefix + "Pressed.bmp",
                     kButton,
                     false,
                     {{"buttons/pressed.svg"}, {symbol, kSymbolPressedAt}}});
    return specs;
}

// Appends the groups in the order the images are indexed: pump faces, stack counters, the fixed
// list, the action buttons, then the plain buttons, marks and toolbox icons.
std::vector<ImageSpec> BuildTable() {
    std::vector<ImageSpec> t = {
        {"Pump.bmp", kPumpFace, true, {{"pump/face.svg"}}},
        {"PumpOffline.bmp", kPumpFace, true, {{"pump/offline.svg"}}},
    };
    // Stack0.bmp to Stack5.bmp, six entries, come right after the two pump faces.
    for (int count = 0; count <= 5; ++count) t.push_back(Stack(count));

    const std::vector<ImageSpec> rest = {
        {"NozzleIn.bmp", kNozzle, true, {{"nozzle/holster.svg"}, {"nozzle/in.svg"}}},
        {"NozzleOut.bmp", kNozzle, true, {{"nozzle/holster.svg"}, {"nozzle/out.svg"}}},
        {"NozzleLeftOut.bmp",
         kNozzle,
         true,
         {{"nozzle/holster.svg"}, {"nozzle/out.svg"}, {"nozzle/left-out.svg"}}},
        {"NoNozzle.bmp", kNozzle, true, {{"nozzle/holster.svg"}, {"nozzle/none.svg"}}},

        {"Calling.bmp", kStatus, true, {{"status/calling.svg"}}},
        {"Stopped.bmp", kStatus, true, {{"status/stopped.svg"}}},
        {"Locked.bmp",
         kStatus,
         true,
         {{"status/badge.svg"}, {"symbols/padlock.svg", QPoint(12, 5)}}},
        {"PrepayTimeout.bmp",
         kStatus,
         true,
         {{"status/badge.svg"},
          {"symbols/banknote.svg", QPoint(3, 10)},
          {"symbols/clock.svg", QPoint(26, 9)}}},
        {"PrepayLocked.bmp",
         kStatus,
         true,
         {{"status/badge.svg"},
          {"symbols/banknote.svg", QPoint(3, 10)},
          {"symbols/padlock-small.svg", QPoint(27, 8)}}},
        {"PreauthLocked.bmp",
         kStatus,
         true,
         {{"status/badge.svg"},
          {"symbols/card.svg", QPoint(3, 10)},
          {"symbols/padlock-small.svg", QPoint(27, 8)}}},
        {"Prepay.bmp",
         kStatusShort,
         true,
         {{"status/badge-short.svg"}, {"symbols/banknote.svg", QPoint(12, 4)}}},
        {"Preauth.bmp",
         kStatusShort,
         true,
         {{"status/badge-short.svg"}, {"symbols/card.svg", QPoint(12, 4)}}},
        {"error1.bmp", kStatus, true, {{"status/warning.svg"}, {"status/digit1.svg"}}},
        {"error2.bmp", kStatus, true, {{"status/warning.svg"}, {"status/digit2.svg"}}},
        {"error3.bmp", kStatus, true, {{"status/warning.svg"}, {"status/digit3.svg"}}},
        {"error4.bmp", kStatus, true, {{"status/warning.svg"}, {"status/digit4.svg"}}},
        {"Rising.bmp", kStatus, true, {{"status/badge.svg"}, {"status/rising.svg"}}},
        {"Falling.bmp", kStatus, true, {{"status/badge.svg"}, {"status/falling.svg"}}},

        {"Tank.bmp", QSize(160, 160), true, {{"tank/tank.svg"}}},

        {"Popup.bmp", QSize(281, 265), false, {{"popups/pump.svg"}}},
        {"PresetPopup.bmp", QSize(213, 438), false, {{"popups/preset.svg"}}},
        {"TankPopup.bmp", QSize(213, 438), false, {{"popups/tank.svg"}}},
    };
    // Built as a separate vector so that it lands after the six stack entries, which come from a
    // loop.
    t.insert(t.end(), rest.begin(), rest.end());

    // Each ActionButton call yields a vector, and the loop appends them in this order: 3 + 2 + 3 +
    // 3 + 3 = 14 entries.
    for (auto& group : {ActionButton("Auth", "symbols/tick.svg", true),
                        ActionButton("Cancel", "symbols/cross.svg", false),
                        ActionButton("Stack", "symbols/stack.svg", true),
                        ActionButton("Stop", "symbols/stop.svg", true),
                        ActionButton("Preset", "symbols/preset.svg", true)})
        t.insert(t.end(), group.begin(), group.end());

    const std::vector<ImageSpec> tail = {
        {"Button.bmp", kButton, false, {{"buttons/raised.svg"}}},
        {"ButtonPressed.bmp", kButton, false, {{"buttons/pressed.svg"}}},
        {"ButtonHose.bmp", QSize(95, 23), false, {{"toggles/hose.svg"}}},
        {"ButtonHosePressed.bmp", QSize(95, 23), false, {{"toggles/hose-checked.svg"}}},
        {"ButtonType.bmp", QSize(41, 23), false, {{"toggles/type.svg"}}},
        {"ButtonTypePressed.bmp", QSize(41, 23), false, {{"toggles/type-checked.svg"}}},

        {"DelCurrent.bmp", kMark, true, {{"marks/current.svg"}}},
        {"DelLocked.bmp", kMark, true, {{"marks/locked.svg"}}},
        {"DelRefund.bmp", kMark, true, {{"marks/refund.svg"}}},
        {"DelWarning.bmp", kMark, true, {{"marks/warning.svg"}}},

        {"VQPump.bmp", kToolbox, false, {{"toolbox/pump.svg"}}},
        {"VQTank.bmp", kToolbox, false, {{"toolbox/tank.svg"}}},
        {"Quendril.bmp", kToolbox, false, {{"toolbox/component.svg"}}},
        {"QuendrilLG.bmp", QSize(46, 34), false, {{"component/logo.svg"}}},
    };
    // Total: 2 faces + 6 stacks + 22 fixed + 14 action + 14 tail = 58 entries, the count the
    // resource test expects.
    t.insert(t.end(), tail.begin(), tail.end());
    return t;
}

}  // namespace

// The table is built on the first call into a function-local static, and the same vector comes
// back on every later call, so indices into it stay stable for the program's life.
const std::vector<ImageSpec>& ImageTable() {
    static const std::vector<ImageSpec> table = BuildTable();
    return table;
}

}  // namespace VarnelImages
