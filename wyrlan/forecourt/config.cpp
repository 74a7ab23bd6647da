/*
 * Reads grades, pumps, hoses, tanks, attendants and card clients through the store's own functions
 * into plain structs. ReadBag makes one call and files its returned values under the names of the
 * function's out-parameters. Each Read function resets its struct and fills it from that Bag.
 * ListIds walks a family through its count and ordinal functions. Tanks also read their strapping
 * table point by point, and a card client is found by turning its tag into decimal text.
 */
#include "wyrlan/forecourt/config.h"

#include <algorithm>

namespace wyrlan::forecourt {

namespace api = quendril::api;
using F = store::FunctionId;

namespace {

// An absent field reads as 0 here (and as empty text in T), and that overwrites the struct's own
// default in the Read functions.
int64_t I(const Bag& b, const char* name) {
    const Value* v = b.Find(name);
    return v ? v->AsInt() : 0;
}
double D(const Bag& b, const char* name) {
    const Value* v = b.Find(name);
    return v ? v->AsDouble() : 0.0;
}
std::u16string T(const Bag& b, const char* name) {
    const Value* v = b.Find(name);
    return v ? v->AsText() : std::u16string();
}

}  // namespace

// The k-th returned value goes to the k-th out-parameter in declaration order, and in-parameters
// are skipped; on a non-zero answer `out` is left untouched.
bool ReadBag(store::Store& store, F f, std::initializer_list<Value> in, Bag& out) {
    std::vector<Value> values;
    if (store::CallWith(store, f, in, values) != 0) return false;
    size_t k = 0;
    for (const api::ParamInfo& p : api::ParamsOf(api::Info(f))) {
        if (p.dir != api::Dir::kOut || k >= values.size()) continue;
        out.Set(FieldOfParam(p.name), values[k++]);
    }
    return true;
}

std::vector<int32_t> ListIds(store::Store& store, F count, F ordinal) {
    std::vector<int32_t> ids;
    std::vector<Value> out;
    // A failing count call, or one that returns no value, gives an empty list.
    if (store::CallWith(store, count, {}, out) != 0 || out.empty()) return ids;
    const int64_t n = out[0].AsInt();
    // Ordinals run from 1 to the count, and a failed lookup is skipped, so the list can be shorter
    // than the count.
    for (int64_t i = 1; i <= n; ++i) {
        if (store::CallWith(store, ordinal, {Value::I32(static_cast<int32_t>(i))}, out) == 0)
            ids.push_back(static_cast<int32_t>(out[0].AsInt()));
    }
    return ids;
}

bool ReadGrade(store::Store& store, int32_t id, GradeConfig& g) {
    Bag b;
    if (!ReadBag(store, F::GetGradePropertiesEx, {Value::I32(id)}, b)) return false;
    // The reset means nothing from an earlier read survives, and a price level whose lookup fails
    // stays 0.
    g = GradeConfig{};
    g.id = id;
    g.number = static_cast<int32_t>(I(b, "Number"));
    g.name = T(b, "Name");
    g.shortName = T(b, "ShortName");
    g.code = T(b, "Code");
    g.type = static_cast<int16_t>(I(b, "Type"));
    // One call per level 1..kPriceLevels; index 0 stays unused.
    for (int16_t level = 1; level <= kPriceLevels; ++level) {
        Bag p;
        if (ReadBag(store, F::GetGradePrice, {Value::I32(id), Value::I16(level)}, p))
            g.prices[level] = D(p, "Price");
    }
    return true;
}

bool ReadPump(store::Store& store, int32_t id, PumpConfig& p) {
    Bag b;
    if (!ReadBag(store, F::GetPumpPropertiesEx, {Value::I32(id)}, b)) return false;
    p = PumpConfig{};
    p.id = id;
    p.number = static_cast<int32_t>(I(b, "Number"));
    p.name = T(b, "Name");
    p.physicalNumber = static_cast<int16_t>(I(b, "PhysicalNumber"));
    p.side = static_cast<int16_t>(I(b, "Side"));
    p.address = static_cast<int16_t>(I(b, "Address"));
    p.priceLevel1 = static_cast<int16_t>(I(b, "PriceLevel1"));
    p.priceLevel2 = static_cast<int16_t>(I(b, "PriceLevel2"));
    p.priceFormat = static_cast<int16_t>(I(b, "PriceDspFormat"));
    p.volumeFormat = static_cast<int16_t>(I(b, "VolumeDspFormat"));
    p.valueFormat = static_cast<int16_t>(I(b, "ValueDspFormat"));
    p.type = static_cast<int16_t>(I(b, "Type"));
    p.portId = static_cast<int32_t>(I(b, "PortID"));
    p.attendantId = static_cast<int32_t>(I(b, "AttendantID"));
    p.authMode = static_cast<int16_t>(I(b, "AuthMode"));
    p.stackMode = static_cast<int16_t>(I(b, "StackMode"));
    p.prepayAllowed = static_cast<int16_t>(I(b, "PrepayAllowed"));
    p.preauthAllowed = static_cast<int16_t>(I(b, "PreauthAllowed"));
    return true;
}

bool ReadHose(store::Store& store, int32_t id, HoseConfig& h) {
    Bag b;
    if (!ReadBag(store, F::GetHosePropertiesEx3, {Value::I32(id)}, b)) return false;
    h = HoseConfig{};
    h.id = id;
    h.number = static_cast<int32_t>(I(b, "Number"));
    h.pumpId = static_cast<int32_t>(I(b, "PumpID"));
    h.tankId = static_cast<int32_t>(I(b, "TankID"));
    h.physicalNumber = static_cast<int32_t>(I(b, "PhysicalNumber"));
    h.mtrTheoValue = D(b, "MtrTheoValue");
    h.mtrTheoVolume = D(b, "MtrTheoVolume");
    h.mtrElecValue = D(b, "MtrElecValue");
    h.mtrElecVolume = D(b, "MtrElecVolume");
    // Price1..Price4 go to indices 0..3, unlike a grade's prices, which are indexed by level from
    // 1.
    h.prices[0] = D(b, "Price1");
    h.prices[1] = D(b, "Price2");
    h.prices[2] = D(b, "Price3");
    h.prices[3] = D(b, "Price4");
    h.enabled = I(b, "Enabled") != 0;
    return true;
}

bool ReadTank(store::Store& store, int32_t id, TankConfig& t) {
    Bag b;
    if (!ReadBag(store, F::GetTankPropertiesEx3, {Value::I32(id)}, b)) return false;
    t = TankConfig{};
    t.id = id;
    t.number = static_cast<int32_t>(I(b, "Number"));
    t.name = T(b, "Name");
    t.gradeId = static_cast<int32_t>(I(b, "GradeID"));
    t.type = static_cast<int16_t>(I(b, "Type"));
    t.capacity = D(b, "Capacity");
    t.diameter = D(b, "Diameter");
    t.theoVolume = D(b, "TheoVolume");
    t.gaugeVolume = D(b, "GaugeVolume");
    t.gaugeTemperature = D(b, "GaugeTemperature");
    t.gaugeWaterVolume = D(b, "GaugeWaterVolume");
    t.gaugeId = static_cast<int32_t>(I(b, "GaugeID"));
    t.probeNo = static_cast<int16_t>(I(b, "ProbeNo"));

    // A chart is set when the strapping table has a step size; its points come from the store,
    // which adds each element's correction to the cylinder's volume at that height.
    Bag strap;
    if (ReadBag(store, F::GetStrappingTableData, {Value::I32(id)}, strap) &&
        D(strap, "StepSize") > 0) {
        // A positive diameter in the table overrides the tank's own, and it caps the heights
        // taken.
        const double diameter = D(strap, "Diameter") > 0 ? D(strap, "Diameter") : t.diameter;
        double last = -1;
        // At most 1000 elements are read; reading stops at the first element the store refuses or
        // the first above the diameter (1e-9 allows for rounding).
        for (int32_t e = 0; e < 1000; ++e) {
            Bag point;
            if (!ReadBag(store, F::GetStrappingTableElement, {Value::I32(id), Value::I32(e)},
                         point))
                break;
            const double h = D(point, "Height");
            if (h > diameter + 1e-9) break;
            // Volumes of a chart only grow with the height; a correction that would make them
            // fall is held at the previous point.
            const double v = std::max(D(point, "CurVolume"), last);
            t.chart.push_back({h, v});
            last = v;
        }
        // A lone point is dropped as well, so a tank ends with either no chart or at least two
        // points.
        if (t.chart.size() < 2) t.chart.clear();
    }
    return true;
}

bool ReadAttendant(store::Store& store, int32_t id, AttendantConfig& a) {
    Bag b;
    if (!ReadBag(store, F::GetAttendantPropertiesEx2, {Value::I32(id)}, b)) return false;
    a = AttendantConfig{};
    a.id = id;
    a.number = static_cast<int32_t>(I(b, "Number"));
    a.name = T(b, "Name");
    a.idNumber = T(b, "IDNumber");
    // Tag text that is not plain decimal digits becomes kNoTag.
    a.tag = TagNumber(T(b, "Tag"));
    a.type = static_cast<int16_t>(I(b, "Type"));
    return true;
}

bool ReadCardClient(store::Store& store, int32_t id, CardClientInfo& c) {
    Bag b;
    if (!ReadBag(store, F::GetCardClientPropertiesEx4, {Value::I32(id)}, b)) return false;
    c = CardClientInfo{};
    c.id = id;
    c.number = static_cast<int32_t>(I(b, "Number"));
    c.name = T(b, "Name");
    c.idNumber = T(b, "IDNumber");
    c.tag = TagNumber(T(b, "Tag"));
    c.enabled = I(b, "Enabled") != 0;
    return true;
}

bool FindCardClient(store::Store& store, int64_t tag, CardClientInfo& c) {
    // Negative tags, kNoTag included, never match.
    if (tag < 0) return false;
    std::u16string text;
    // Each ASCII digit is widened to UTF-16, which is the same form TagNumber parses back.
    for (char ch : std::to_string(tag)) text.push_back(static_cast<char16_t>(ch));
    Bag b;
    // Tag type 1: a card client (2 would be an attendant's tag).
    if (!ReadBag(store, F::FindCard, {Value::Text(text)}, b) || I(b, "TagType") != 1) return false;
    return ReadCardClient(store, static_cast<int32_t>(I(b, "ID")), c);
}

int64_t TagNumber(const std::u16string& text) {
    // With at most 18 digits, v * 10 + digit cannot overflow int64_t. For example, "007" gives 7,
    // while "" and "12a" give kNoTag.
    if (text.empty() || text.size() > 18) return kNoTag;
    int64_t v = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return kNoTag;
        v = v * 10 + (c - u'0');
    }
    return v;
}

}  // namespace wyrlan::forecourt
