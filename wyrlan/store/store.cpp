// The configuration store. One SQLite table per family, whose columns are the fields of the
// newest getter of the family (its out-parameters after the ID, named without the "p"); every
// getter, setter and Add of the family is planned once at open time by matching its parameter
// names against those columns, so one generic handler serves every version.

#include "wyrlan/store/store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/clock.h"
#include "platform/oletime.h"
#include "quendril/include/quendril.h"
#include "wyrlan/store/file_check.h"
#include "wyrlan/store/live_records.h"
#include "wyrlan/store/redo_journal.h"

namespace wyrlan::store {

namespace api = quendril::api;
using api::Dir;
using api::FunctionInfo;
using api::ParamInfo;

namespace {

// CreateSchema compares this with the highest version recorded in schema_version. A file with a
// higher version is refused at open, and a file with a lower one (or none) gets this version
// inserted as a new row.
constexpr int kSchemaVersion = 1;
// GetGradePrice and SetGradePrice accept price levels 1 to 8 only; any other level is
// QUENDRIL_BAD_ARGUMENT before the grade is even looked up.
constexpr int kPriceLevels = 8;
// Price sign elements are numbered 1 to 64 inclusive; both price sign handlers refuse numbers
// outside that range.
constexpr int kPriceSignElements = 64;
// Strapping elements are numbered from 0, so the valid range is 0 to 999; element 1000 is refused
// as QUENDRIL_BAD_ARGUMENT.
constexpr int kStrapElements = 1000;
// The slot fields of tanks, pumps and sensors (SlotZigBeeID, MuxSlotZigBeeID) name a ZigBee
// device only from 5 up: smaller values are not ZigBee IDs (the plain pump version reads as 1).
// A ZigBee device with an ID below 5 is therefore never referred to by a slot.
constexpr int64_t kFirstZigBeeSlotId = 5;

// ---- family descriptions ---------------------------------------------------------------------

struct FieldDefault {
    // Must name a column of the family. BuildFamilies fails the whole open with "no field" when it
    // does not.
    const char* name;
    // Held as a double for every column type. BuildFamilies truncates it to int64 for integer
    // columns, so a fractional value here would lose its fraction there.
    double value;
};

// A field of this family that names an object of another (or the same) family.
struct RefDef {
    // Looked up by name with ColumnIndex on each validation, so it must be a column of the family
    // that declares the reference.
    const char* column;
    int32_t target;          // TableId
    const char* cardTypes;   // nullptr: always; else the CardType values (",4,6,") it applies to
    bool checkOnSet;         // a write naming a missing object is refused
    bool required;           // ... also when the value is 0 or below
};

// Written as positional aggregates in FamilyDefs, so the order of these fields is the order every
// entry there follows. A function name may be nullptr when the family has no such function;
// PlanFor then makes no plan for it.
struct FamilyDef {
    int32_t tableId;
    const char* table;
    const char* newestGetter;                        // its outs after the ID are the columns
    // Appended after the newest getter's columns, so they never shift the positions that MapColumn
    // falls back on for setters.
    std::vector<std::pair<const char*, Type>> extras;  // further columns no getter shows whole
    // Applied over the zero or empty-text default of the named column. It becomes both the SQL
    // DEFAULT, which fills old rows when a column is added, and the starting row of Add and of a
    // creating setter.
    std::vector<FieldDefault> defaults;              // what an older version implies
    std::vector<RefDef> refs;
    // Number is kept unique per value of this column instead of table-wide. Hoses use PumpID, so
    // two pumps may each have a hose Number 1.
    const char* numberScope;                         // Number is unique within this column
    const char* count;
    const char* ordinal;
    const char* byNumber;
    const char* byName;
    const char* add;
    const char* del;
    std::vector<const char*> getters;
    std::vector<const char*> setters;
    // Only products set this. Stamp touches AddedDT and UpdatedDT only through the column indexes
    // that BuildFamilies looks up when this flag is on.
    bool stampsDates = false;                        // AddedDT on creation, UpdatedDT on writes
};

// Built once on first use and never changed. Family::def points into this vector, so its entries
// must keep their addresses for the life of the process, which a function-local static gives. The
// three ParentID references of card clients share one column and are told apart by CardType lists.
const std::vector<FamilyDef>& FamilyDefs() {
    static const std::vector<FamilyDef> defs = {
        {kTablePorts, "port", "GetPortProperties", {{"PanID", Type::kI64}}, {{"PanID", -1}}, {},
         nullptr, "GetPortsCount", "GetPortByOrdinal", "GetPortByNumber", "GetPortByName",
         "AddPort", "RemovePort", {"GetPortProperties"}, {"SetPortProperties"}},
        {kTableZigBee, "zigbee", "GetZigBeeProperties", {}, {},
         {{"PortID", kTablePorts, nullptr, true, false}}, nullptr, "GetZigBeeCount",
         "GetZigBeeByOrdinal", "GetZigBeeByNumber", "GetZigBeeByName", "AddZigBee",
         "DeleteZigBee", {"GetZigBeeProperties"}, {"SetZigBeeProperties"}},
        {kTableGrades, "grade", "GetGradePropertiesEx", {}, {{"Type", 1}}, {}, nullptr,
         "GetGradesCount", "GetGradeByOrdinal", "GetGradeByNumber", "GetGradeByName", "AddGrade",
         "DeleteGrade", {"GetGradeProperties", "GetGradePropertiesEx"},
         {"SetGradeProperties", "SetGradePropertiesEx"}},
        {kTableTanks, "tank", "GetTankPropertiesEx3", {},
         {{"SlotZigBeeID", -1}, {"ProbeType", -1}, {"ProbeSerialNo", 1}},
         {{"GradeID", kTableGrades, nullptr, true, false},
          {"SlotZigBeeID", kTableZigBee, nullptr, false, false}},
         nullptr, "GetTanksCount", "GetTankByOrdinal", "GetTankByNumber", "GetTankByName",
         "AddTank", "DeleteTank",
         {"GetTankProperties", "GetTankPropertiesEx", "GetTankPropertiesEx2",
          "GetTankPropertiesEx3"},
         {"SetTankProperties", "SetTankPropertiesEx", "SetTankPropertiesEx2",
          "SetTankPropertiesEx3"}},
        {kTablePumps, "pump", "GetPumpPropertiesEx", {},
         {{"SlotZigBeeID", 1}, {"MuxSlotZigBeeID", -1}, {"PriceControl", 1}, {"HasPreset", 1}},
         {{"PortID", kTablePorts, nullptr, true, false},
          {"AttendantID", kTableAttendants, nullptr, false, false},
          {"SlotZigBeeID", kTableZigBee, nullptr, false, false},
          {"MuxSlotZigBeeID", kTableZigBee, nullptr, false, false}},
         nullptr, "GetPumpsCount", "GetPumpByOrdinal", "GetPumpByNumber", "GetPumpByName",
         "AddPump", "DeletePump", {"GetPumpProperties", "GetPumpPropertiesEx"},
         {"SetPumpProperties", "SetPumpPropertiesEx"}},
        {kTableHoses, "hose", "GetHosePropertiesEx3",
         {{"DurationType", Type::kI16}, {"PriceType", Type::kI16}}, {{"Enabled", 1}},
         {{"PumpID", kTablePumps, nullptr, true, true},
          {"TankID", kTableTanks, nullptr, true, false}},
         "PumpID", "GetHosesCount", "GetHoseByOrdinal", nullptr, nullptr, "AddHose",
         "DeleteHose",
         {"GetHoseProperties", "GetHosePropertiesEx", "GetHosePropertiesEx2",
          "GetHosePropertiesEx3", "GetHosePrices", "GetHosePricesEx"},
         {"SetHoseProperties", "SetHosePropertiesEx", "SetHosePropertiesEx2",
          "SetHosePropertiesEx3", "SetHosePrices", "SetHosePricesEx"}},
        {kTableSensors, "sensor", "GetSensorPropertiesEx", {}, {{"SlotZigBeeID", -1}},
         {{"PortID", kTablePorts, nullptr, true, false},
          {"SlotZigBeeID", kTableZigBee, nullptr, false, false}},
         nullptr, "GetSensorsCount", "GetSensorByOrdinal", "GetSensorByNumber",
         "GetSensorByName", "AddSensor", "DeleteSensor",
         {"GetSensorProperties", "GetSensorPropertiesEx"},
         {"SetSensorProperties", "SetSensorPropertiesEx"}},
        {kTableProducts, "product", "GetProductPropertiesEx2", {}, {}, {}, nullptr, nullptr,
         nullptr, "GetProductByNumber", "GetProductByName", "AddProduct", "DeleteProduct",
         {"GetProductProperties", "GetProductPropertiesEx", "GetProductPropertiesEx2"},
         {"SetProductProperties", "SetProductPropertiesEx"}, true},
        {kTableAttendants, "attendant", "GetAttendantPropertiesEx2", {},
         {{"ShiftAEnd", 1439}, {"ShiftBEnd", 1439}, {"Type", 1}}, {}, nullptr,
         "GetAttendantsCount", "GetAttendantByOrdinal", "GetAttendantByNumber",
         "GetAttendantByName", "AddAttendant", "DeleteAttendant",
         {"GetAttendantProperties", "GetAttendantPropertiesEx", "GetAttendantPropertiesEx2"},
         {"SetAttendantProperties", "SetAttendantPropertiesEx", "SetAttendantPropertiesEx2"}},
        {kTableCardClients, "card_client", "GetCardClientPropertiesEx4", {},
         {{"GradeType", 1}, {"CardType", 1}, {"LimitType", 1}, {"EntryType", 1},
          {"ParentID", -1}},
         {{"ParentID", kTableCardClients, ",4,6,", true, false},
          {"ParentID", kTableAttendants, ",5,", true, false},
          {"ParentID", kTableProducts, ",7,8,", true, false}},
         nullptr, "GetCardClientsCount", "GetCardClientByOrdinal", "GetCardClientByNumber",
         "GetCardClientByName", "AddCardClient", "DeleteCardClient",
         {"GetCardClientProperties", "GetCardClientPropertiesEx", "GetCardClientPropertiesEx2",
          "GetCardClientPropertiesEx3", "GetCardClientPropertiesEx4"},
         {"SetCardClientProperties", "SetCardClientPropertiesEx", "SetCardClientPropertiesEx2",
          "SetCardClientPropertiesEx3", "SetCardClientPropertiesEx4"}},
        {kTableCardReads, "card_read", "GetCardReadProperties", {}, {},
         {{"PumpID", kTablePumps, nullptr, false, false}}, nullptr, "GetCardReadsCount",
         "GetCardReadByOrdinal", "GetCardReadByNumber", "GetCardReadByName", nullptr,
         "DeleteCardRead", {"GetCardReadProperties"}, {"SetCardReadProperties"}},
        {kTableLogEvents, "log_event", "GetLogEventProperties", {}, {}, {}, nullptr, nullptr,
         nullptr, nullptr, nullptr, nullptr, "DeleteLogEvent", {"GetLogEventProperties"},
         {"SetLogEventProperties"}},
        {kTableSaleItems, "sale_item", "GetSaleItemProperties", {{"CardClientTag", Type::kI64}},
         {},
         {{"ProductID", kTableProducts, nullptr, false, false},
          {"PumpID", kTablePumps, nullptr, false, false},
          {"AttendantID", kTableAttendants, nullptr, false, false},
          {"CardClientID", kTableCardClients, nullptr, false, false}},
         nullptr, nullptr, nullptr, nullptr, nullptr, "AddSaleItem", "DeleteSaleItem",
         {"GetSaleItemProperties"}, {"SetSaleItemProperties"}},
    };
    // The same vector is returned on every call, so BuildFamilies and everything holding a
    // FamilyDef pointer see identical entries.
    return defs;
}

// Filters of the filtered counts and ordinals: parameter name -> condition on the family's
// table. A filter value of -1, an empty or null text, or a date of 0 or below means no filter.
struct FilterDef {
    // Matched by exact string equality against the names of the input parameters of the filtered
    // count and ordinal functions in BuildPlans.
    const char* param;
    // Each condition holds exactly one placeholder. FilteredIds appends active conditions in input
    // order and binds the values in that same order, so the placeholders line up.
    const char* condition;
};

// Only products, log events and sale items have filters. Any other table gets the empty list, so
// every filter parameter of such a plan maps to -1 and is ignored.
const std::vector<FilterDef>& FiltersOf(int32_t tableId) {
    static const std::vector<FilterDef> products = {
        {"Number", "\"Number\"=?"},   {"Name", "\"Name\"=?"},       {"ShortName", "\"ShortName\"=?"},
        {"Tag", "\"Tag\"=?"},         {"Barcode", "\"Barcode\"=?"}, {"ProductGroup", "\"ProductGroup\"=?"},
    };
    static const std::vector<FilterDef> logEvents = {
        {"DeviceType", "\"DeviceType\"=?"}, {"DeviceID", "\"DeviceID\"=?"},
        {"EventLevel", "\"EventLevel\"=?"}, {"EventType", "\"EventType\"=?"},
        {"ClearedBy", "\"ClearedBy\"=?"},   {"AckedBy", "\"AckedBy\"=?"},
        {"StartDT", "\"GeneratedDT\">=?"},  {"EndDT", "\"GeneratedDT\"<=?"},
    };
    static const std::vector<FilterDef> saleItems = {
        {"ProductID", "\"ProductID\"=?"},
        {"ProductNumber", "\"ProductID\" IN (SELECT id FROM product WHERE \"Number\"=?)"},
        {"PumpID", "\"PumpID\"=?"},
        {"PumpNumber", "\"PumpID\" IN (SELECT id FROM pump WHERE \"Number\"=?)"},
        {"AttendantID", "\"AttendantID\"=?"},
        {"AttendantNumber", "\"AttendantID\" IN (SELECT id FROM attendant WHERE \"Number\"=?)"},
        {"AttendantTag", "\"AttendantID\" IN (SELECT id FROM attendant WHERE \"Tag\"=CAST(? AS TEXT))"},
        {"CardClientID", "\"CardClientID\"=?"},
        {"CardClientNumber", "\"CardClientID\" IN (SELECT id FROM card_client WHERE \"Number\"=?)"},
        {"CardClientTag", "\"CardClientTag\"=?"},
        {"LockedBy", "\"LockedBy\"=?"},
        {"ClearedBy", "\"ClearedBy\"=?"},
        {"LoggedDB", "\"LoggedDB\"=?"},
        {"LoggedVolumetric", "\"LoggedVolumetric\"=?"},
        {"StartDT", "\"AddedDT\">=?"},
        {"EndDT", "\"AddedDT\"<=?"},
    };
    static const std::vector<FilterDef> none;
    switch (tableId) {
        case kTableProducts: return products;
        case kTableLogEvents: return logEvents;
        case kTableSaleItems: return saleItems;
        default: return none;
    }
}

// "pNumber" -> "Number"; names without the out prefix stay as they are.
std::string_view FieldName(const char* param) {
    std::string_view n(param);
    // Strips a leading lowercase p only when an uppercase letter follows. So "pNumber" becomes
    // "Number", while "PumpID" and "price" are left whole. The result views the caller's string,
    // which must outlive it.
    if (n.size() > 1 && n[0] == 'p' && n[1] >= 'A' && n[1] <= 'Z') n.remove_prefix(1);
    return n;
}

bool IsIntType(Type t) {
    // Text, F64 and Date columns are not integers. Everything else SqlType sends to INTEGER, but
    // ColumnSql formats its default with %.17g from the double member.
    return t == Type::kI16 || t == Type::kU16 || t == Type::kI32 || t == Type::kI64;
}

const char* SqlType(Type t) {
    // Dates are doubles here, like F64, so both are stored as REAL. Any type not listed becomes
    // INTEGER.
    if (t == Type::kText) return "TEXT";
    if (t == Type::kF64 || t == Type::kDate) return "REAL";
    return "INTEGER";
}

// Wraps a name in double quotes so SQLite reads it as an identifier. For example, Number becomes
// "Number", which keeps names that are SQL keywords usable as column names.
std::string Quote(std::string_view name) { return "\"" + std::string(name) + "\""; }

// FNV-1a over the UTF-16 units of `s` and a salt: the simulated hardware derives its versions
// and keys from its serial number with this.
uint64_t Hash(const std::u16string& s, uint64_t salt) {
    // The salt is XORed into the starting value. The same serial number therefore gives unrelated
    // hashes for different salts: GetDeviceDetails uses 1, and GetZB2GConfig uses 2, 3 and 4.
    uint64_t h = 1469598103934665603ull ^ salt;
    for (char16_t c : s) {
        h ^= static_cast<uint64_t>(c);
        h *= 1099511628211ull;
    }
    // After the byte-wise loop, a shift-multiply-shift finish spreads the high bits into the low
    // ones. Callers read the result through small moduli and low-bit shifts.
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 32;
    return h;
}

std::u16string Widen(std::string_view s) {
    std::u16string out;
    // Each byte becomes one UTF-16 unit with no decoding. That keeps ASCII intact, which is all
    // the snprintf-built version strings contain.
    for (char c : s) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return out;
}

// True for a dotted quad "a.b.c.d" with each part 0..255.
bool IsDottedQuad(const std::u16string& s) {
    int parts = 0, digits = 0, value = 0;
    for (char16_t c : s) {
        if (c >= u'0' && c <= u'9') {
            value = value * 10 + (c - u'0');
            // Checking the digit count stops a run like "0000001" before a fourth digit. The value
            // check rejects anything over 255 as soon as it grows past it.
            if (++digits > 3 || value > 255) return false;
        } else if (c == u'.') {
            if (digits == 0) return false;
            ++parts;
            digits = value = 0;
        } else {
            return false;
        }
    }
    return parts == 3 && digits > 0;
}

// Volume of a horizontal cylinder of `diameter` holding `capacity` when full, filled to
// `height`.
double CylinderVolume(double capacity, double diameter, double height) {
    // A non-positive diameter or capacity gives 0 instead of dividing by zero. The height is
    // clamped to 0..diameter, so out-of-range heights read as empty or full.
    if (diameter <= 0 || capacity <= 0) return 0;
    double h = std::clamp(height, 0.0, diameter);
    double r = diameter / 2;
    // This is the circular segment area r²·acos((r−h)/r) − (r−h)·√(2rh−h²). At h = r, acos(0) =
    // π/2 and the root term is multiplied by 0, giving half the circle. At h = 2r, acos(−1) = π
    // gives the whole circle. The max() keeps rounding from taking the square root of a tiny
    // negative.
    double segment = r * r * std::acos((r - h) / r) - (r - h) * std::sqrt(std::max(0.0, 2 * r * h - h * h));
    // The segment's share of the full circle area, scaled by capacity. A tank of capacity 1000
    // filled to half its diameter reads 500.
    return capacity * segment / (M_PI * r * r);
}

// Used when StoreOptions gives no hostNow. It reads the host's local time and converts it to a
// DATE double, which is what Now() adds the clock offset to.
double HostNowDefault() {
    SYSTEMTIME st{};
    platform::GetLocalTime(&st);
    DATE d = 0;
    platform::SystemTimeToVariantTime(&st, &d);
    return d;
}

// Resets a statement when the scope ends, so a cached statement is always ready for reuse.
struct Reset {
    sqlite3_stmt* s;
    ~Reset() {
        if (s) {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
    }
};

}  // namespace

// ---- runtime structures ------------------------------------------------------------------------

struct Column {
    // The field name without its out prefix. It is also the quoted SQL column name and the name
    // setters and summaries are matched against.
    std::string name;
    Type type;
    // Starts as a zero of the type, or empty text for text columns, then takes any FamilyDef
    // default. DefaultRow copies it into new rows, and ColumnSql writes it as the SQL DEFAULT,
    // except for text, which is always ''.
    Value defaultValue;
};

// Indexed in families_ by TableId. Table IDs that no FamilyDef uses keep def null, and every loop
// over families skips those.
struct Family {
    const FamilyDef* def = nullptr;
    std::vector<Column> cols;
    // Indexes into cols, or -1 when the family has no such column. Each use checks for -1 first,
    // or runs only for families known to have the column.
    int numberCol = -1, nameCol = -1, scopeCol = -1, cardTypeCol = -1, tagCol = -1;
    int addedCol = -1, updatedCol = -1;
    sqlite3_stmt* select = nullptr;   // all columns by id
    sqlite3_stmt* exists = nullptr;
    sqlite3_stmt* insert = nullptr;   // id and all columns
    sqlite3_stmt* update = nullptr;   // all columns by id
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* byNumber = nullptr;
    sqlite3_stmt* byName = nullptr;
    // Bound as Number, then the id to exclude, then the scope value when scoped.
    sqlite3_stmt* duplicate = nullptr;  // another row with this Number (in scope)
    sqlite3_stmt* maxId = nullptr;
    sqlite3_stmt* maxNumber = nullptr;
    // Sorted ascending, as loaded with ORDER BY id and kept sorted by Release through lower_bound.
    std::vector<int32_t> ids;  // every ID in order, once loaded
    // Ids() loads lazily on the first count or ordinal. Until then Release skips the incremental
    // updates, since there is nothing to keep in step.
    bool idsLoaded = false;

    // A linear scan. It is cheap for these column counts and is called on every validation and
    // summary.
    int ColumnIndex(std::string_view name) const {
        for (size_t i = 0; i < cols.size(); ++i)
            if (cols[i].name == name) return static_cast<int>(i);
        return -1;
    }
};

// Decides which branch of Run handles a function. kNone marks a function this store does not
// handle, which Handles and Call report as unsupported.
enum class Op : uint8_t {
    kNone,
    kGet,
    kSet,
    kAdd,
    kDelete,
    kCount,
    kOrdinal,
    kByNumber,
    kByName,
    kFilterCount,
    kFilterOrdinal,
    kSpecial,
};

using SpecialFn = int32_t (Store::Impl::*)(std::span<const Value>, std::vector<Value>&,
                                           const CallContext&);

// One per FunctionId in plans_, built once by BuildPlans. Call looks it up by index, so no name
// matching happens per call.
struct Plan {
    Op op = Op::kNone;
    Family* family = nullptr;
    const FunctionInfo* info = nullptr;
    // Entry -1 means that field has no column: a getter returns zero for it, and a setter or Add
    // ignores its input.
    std::vector<int> cols;          // kGet: per out; kSet: per in after the ID; kAdd: per in
    // Call fills the outputs with zeros of these types before running and again on failure, so the
    // caller always gets the right number and types of outputs.
    std::vector<Type> outTypes;
    // Entry -1 means the input has no filter definition and is never turned into a condition.
    std::vector<int> filterIndex;   // kFilter*: in-index of each filter (into FiltersOf)
    bool setsNumber = false;        // kSet: the setter carries Number (may create the object)
    // A member function pointer to an Impl handler; Run calls it through this->*.
    SpecialFn special = nullptr;
};

// ---- Impl --------------------------------------------------------------------------------------

class Store::Impl {
public:
    sqlite3* db_ = nullptr;
    StoreOptions options_;
    // Cache keyed by the SQL text. The dynamic SQL of FilteredIds and DoDelete lands here too, so
    // each distinct active-filter combination adds one statement. All are finalized in ~Impl.
    std::unordered_map<std::string, sqlite3_stmt*> stmts_;
    // Sized kTableSettings + 1 by BuildFamilies, so every TableId in FamilyDefs must be at most
    // kTableSettings.
    std::vector<Family> families_;  // indexed by TableId
    std::vector<Plan> plans_;
    ChangeCallback callback_;
    // Controller time minus host time, in DATE units. It is loaded from meta at open and changed
    // only by Release after a successful SetDateTime.
    double clockOffset_ = 0;
    bool created_ = false;  // this Open created the file

    // Writes reach the file in batches, each write first in the redo journal (redo_journal.h).
    RedoJournal journal_;
    // Starts from meta's journal_sequence at open. Release appends with sequence_ + 1 and
    // increments only after the append succeeds, so a failed append does not skip a number.
    uint64_t sequence_ = 0;          // of the last journalled write
    bool batchOpen_ = false;         // a transaction holding the writes since the last commit
    // Writes since the last commit. Release commits the batch once this reaches kBatchWrites.
    int batchWrites_ = 0;
    // Set by Replay around each replayed call. Begin skips the journal-capacity check, Release
    // skips the journal, callbacks and batch commits, and Call keeps the replayed host time.
    bool replaying_ = false;         // replaying the journal at open: no journal, no events
    // The call being run: what its journal record holds.
    double callHostNow_ = 0;
    const char* callName_ = "";
    std::span<const Value> callIn_;
    int32_t callClient_ = 0;

    // Effects of the open transaction, applied when it commits.
    struct Pending {
        Family* family;
        int32_t id;
        // Release applies +1 and -1 to the family's sorted id list and ignores 0, since an update
        // changes no IDs.
        int change;  // +1 inserted, -1 deleted, 0 updated
    };
    // The events of the current write, as table and row pairs. Begin clears them, so events of a
    // rolled-back write never reach the callback.
    std::vector<std::pair<int32_t, int32_t>> pendingEvents_;
    std::vector<Pending> pendingIds_;
    double pendingClockOffset_ = 0;
    bool pendingClock_ = false;
    // Incremented on every released write. FilteredIds compares it to decide whether its cached
    // IDs could still be current.
    uint64_t generation_ = 0;

    // The last filtered lookup: same function family and filter values give the same IDs.
    struct FilterCache {
        int32_t table = 0;
        std::vector<Value> key;
        // All ones, so a fresh cache never matches the generation of a real lookup.
        uint64_t generation = ~0ull;
        std::vector<int32_t> ids;
    } filterCache_;

    ~Impl() {
        // Commits any open batch first, so writes already answered reach the file and the journal
        // can be emptied. Statements are finalized before sqlite3_close, which would otherwise
        // refuse to close.
        if (db_) CommitBatch();
        for (auto& [sql, s] : stmts_) sqlite3_finalize(s);
        if (db_) sqlite3_close(db_);
    }

    // The host time of the current call plus the controller's offset. Inside a replay this is the
    // record's time, not the present.
    double Now() const { return callHostNow_ + clockOffset_; }

    // ---- SQL helpers ----

    bool Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    // Prepared with SQLITE_PREPARE_PERSISTENT since most statements live as long as the store. A
    // failed prepare is logged and not cached, so the same SQL is tried again on its next use.
    sqlite3_stmt* Stmt(const std::string& sql) {
        auto it = stmts_.find(sql);
        if (it != stmts_.end()) return it->second;
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "store: cannot prepare %s: %s\n", sql.c_str(), sqlite3_errmsg(db_));
            return nullptr;
        }
        stmts_.emplace(sql, s);
        return s;
    }

    // Converts to asType, not the value's own type. A text-null value becomes SQL NULL only when
    // binding as text. The UTF-16 length is passed in bytes (units times 2), and SQLITE_TRANSIENT
    // makes SQLite copy the local buffer before it is freed.
    static void Bind(sqlite3_stmt* s, int index, const Value& v, Type asType) {
        if (asType == Type::kText) {
            if (v.IsText() && v.null) {
                sqlite3_bind_null(s, index);
            } else {
                std::u16string t = v.AsText();
                sqlite3_bind_text16(s, index, t.data(), static_cast<int>(t.size() * 2), SQLITE_TRANSIENT);
            }
        } else if (asType == Type::kF64 || asType == Type::kDate) {
            sqlite3_bind_double(s, index, v.AsDouble());
        } else {
            sqlite3_bind_int64(s, index, v.AsInt());
        }
    }

    // A NULL text column becomes a null text, not an empty one. text16 is fetched before bytes16
    // so the byte count describes the converted UTF-16 form, and halving it gives the unit count.
    static Value ColumnValue(sqlite3_stmt* s, int index, Type t) {
        if (t == Type::kText) {
            if (sqlite3_column_type(s, index) == SQLITE_NULL) return Value::NullText();
            const void* p = sqlite3_column_text16(s, index);
            int bytes = sqlite3_column_bytes16(s, index);
            return Value::Text(std::u16string_view(static_cast<const char16_t*>(p), static_cast<size_t>(bytes) / 2));
        }
        Value v = Value::Zero(t);
        if (t == Type::kF64 || t == Type::kDate)
            v.f = sqlite3_column_double(s, index);
        else
            v.i = sqlite3_column_int64(s, index);
        return v;
    }

    // Runs a statement that yields one integer (first column of the first row); `fallback`
    // when there is no row.
    static int64_t ScalarInt(sqlite3_stmt* s, int64_t fallback) {
        Reset r{s};
        if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_type(s, 0) != SQLITE_NULL)
            return sqlite3_column_int64(s, 0);
        return fallback;
    }

    // ---- transactions ----

    bool Step(const char* sql) {
        // Resets at once rather than through Reset, since these transaction statements take no
        // bindings. Only SQLITE_DONE counts as success.
        sqlite3_stmt* s = Stmt(sql);
        if (!s) return false;
        int rc = sqlite3_step(s);
        sqlite3_reset(s);
        return rc == SQLITE_DONE;
    }

    // Each write runs in a savepoint of the batch transaction; the batch is committed every
    // kBatchWrites writes and whenever the server calls Flush (its tick).
    static constexpr int kBatchWrites = 2000;

    // BEGIN IMMEDIATE takes the write lock when the batch starts, so no later write in the batch
    // meets a lock upgrade. Each write then runs in its own savepoint named write, nested in the
    // batch.
    bool Begin() {
        pendingEvents_.clear();
        pendingIds_.clear();
        pendingClock_ = false;
        // A full journal is emptied first, by committing its batch: never in the middle of a
        // write, which would put the write in the file ahead of its record.
        if (!replaying_ && journal_.Used() + RedoJournal::RecordSize(callName_, callIn_) > RedoJournal::kCapacity &&
            !CommitBatch())
            return false;
        // The batch transaction stays open across writes until CommitBatch, so most writes cost
        // only a savepoint and its release.
        if (!batchOpen_) {
            if (!Step("BEGIN IMMEDIATE")) return false;
            batchOpen_ = true;
        }
        return Step("SAVEPOINT write");
    }

    // The write is done: journal it (it counts from here on), then let this connection's
    // caches and the sessions see it.
    bool Release() {
        // The journal record is written before the savepoint is released. If the append fails,
        // Write rolls the savepoint back, so the file never holds a change the journal lacks.
        if (!replaying_ && !journal_.Append(sequence_ + 1, callName_, callClient_, callHostNow_, callIn_)) {
            std::fprintf(stderr, "store: cannot append to the journal: %s\n", std::strerror(errno));
            return false;
        }
        // During replay Replay sets sequence_ from each record instead, and no record is appended.
        if (!replaying_) ++sequence_;
        // Once released, the write is part of the batch transaction and is committed or lost with
        // it.
        if (!Step("RELEASE write")) return false;  // does not fail inside an open transaction
        ++generation_;
        // The new clock offset takes effect only now, so a SetDateTime that was rolled back never
        // changes Now().
        if (pendingClock_) clockOffset_ = pendingClockOffset_;
        // Keeps loaded ID lists in step without reloading. An insert goes in at its sorted place
        // unless already present, and a delete removes it if found.
        for (const Pending& p : pendingIds_) {
            Family& f = *p.family;
            if (!f.idsLoaded || p.change == 0) continue;
            auto it = std::lower_bound(f.ids.begin(), f.ids.end(), p.id);
            if (p.change > 0 && (it == f.ids.end() || *it != p.id)) f.ids.insert(it, p.id);
            if (p.change < 0 && it != f.ids.end() && *it == p.id) f.ids.erase(it);
        }
        // Events go out only after the write is kept, and never during replay, since they were
        // reported when first made.
        if (callback_ && !replaying_)
            for (auto [table, row] : pendingEvents_) callback_(table, row);
        // A replay commits once at its end: the journal must stay whole until then.
        if (++batchWrites_ >= kBatchWrites && !replaying_) CommitBatch();
        return true;
    }

    // ROLLBACK TO undoes the savepoint's changes but leaves it on the stack, and RELEASE then
    // removes it. The batch transaction and its earlier writes stay intact.
    void Rollback() {
        Step("ROLLBACK TO write");
        Step("RELEASE write");
    }

    // Commits the batch with the sequence of its last write, then empties the journal. A
    // failed commit leaves the journal as it is; the file then lacks the batch, so the batch
    // is replayed from the journal right away.
    bool CommitBatch() {
        // Nothing to commit when no batch is open, which counts as success.
        if (!batchOpen_) return true;
        // Written inside the batch, so the file records the last sequence it holds in the same
        // commit. At open, journal records at or below it are skipped.
        sqlite3_stmt* s = Stmt("INSERT OR REPLACE INTO meta(key, value) VALUES('journal_sequence', ?1)");
        bool ok = s != nullptr;
        if (ok) {
            Reset r{s};
            sqlite3_bind_int64(s, 1, static_cast<int64_t>(sequence_));
            ok = sqlite3_step(s) == SQLITE_DONE;
        }
        ok = ok && Step("COMMIT");
        // The batch is closed either way. After a success the journal's records are all in the
        // file and can be emptied.
        batchOpen_ = false;
        batchWrites_ = 0;
        if (ok) {
            if (!journal_.Truncate()) std::fprintf(stderr, "store: cannot empty the journal\n");
            return true;
        }
        std::fprintf(stderr, "store: batch commit failed: %s\n", sqlite3_errmsg(db_));
        // If a failed COMMIT leaves SQLite in a transaction, it is rolled back so the next Begin
        // can start a fresh batch. The journal is kept, since the file now lacks those writes.
        if (!sqlite3_get_autocommit(db_)) Step("ROLLBACK");
        return false;
    }

    // Runs `body` as one write: kept when it returns 0, undone otherwise.
    template <class Body>
    int32_t Write(Body&& body) {
        // If Begin fails after the batch opened, the savepoint steps are run anyway. Any failure
        // of theirs is ignored, and the call reports an internal error.
        if (!Begin()) {
            if (batchOpen_) Rollback();
            return QUENDRIL_INTERNAL_ERROR;
        }
        // The body runs inside the savepoint. Any nonzero return undoes all its SQL changes, and
        // Release is skipped, so no journal record, callback or ID update happens.
        int32_t rc = body();
        if (rc != QUENDRIL_OK) {
            Rollback();
            return rc;
        }
        if (!Release()) {
            Rollback();
            return QUENDRIL_INTERNAL_ERROR;
        }
        return QUENDRIL_OK;
    }

    // Queues the event only. Release delivers it once the write is kept.
    void Changed(int32_t table, int32_t row) { pendingEvents_.emplace_back(table, row); }

    // ---- schema ----

    bool CreateSchema(std::string* error) {
        // The tables outside the family scheme. They are created with IF NOT EXISTS, so reopening
        // an existing file leaves them untouched.
        const char* fixed =
            "CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL);"
            "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value);"
            "CREATE TABLE IF NOT EXISTS grade_price(grade_id INTEGER NOT NULL, level INTEGER NOT NULL,"
            " price REAL NOT NULL, PRIMARY KEY(grade_id, level)) WITHOUT ROWID;"
            "CREATE TABLE IF NOT EXISTS strap_table(tank_id INTEGER PRIMARY KEY, \"StepSize\" REAL DEFAULT 0,"
            " \"Diameter\" REAL DEFAULT 0, \"Offset\" REAL DEFAULT 0, \"Capacity\" REAL DEFAULT 0,"
            " \"Alarms\" INTEGER DEFAULT 0, \"Desc\" TEXT DEFAULT '');"
            "CREATE TABLE IF NOT EXISTS strap_element(tank_id INTEGER NOT NULL, element INTEGER NOT NULL,"
            " \"Passes\" INTEGER DEFAULT 0, \"StartDelta\" REAL DEFAULT 0, \"CurDelta\" REAL DEFAULT 0,"
            " PRIMARY KEY(tank_id, element)) WITHOUT ROWID;"
            "CREATE TABLE IF NOT EXISTS price_sign(element INTEGER PRIMARY KEY, \"ElementType\" INTEGER,"
            " \"LinkID\" INTEGER, \"Decimals\" INTEGER, \"Price\" REAL, \"State\" INTEGER,"
            " \"OnTime\" INTEGER, \"OffTime\" INTEGER);"
            "CREATE TABLE IF NOT EXISTS network(id INTEGER PRIMARY KEY CHECK(id = 1), \"IPAddress\" TEXT,"
            " \"NetMask\" TEXT, \"Gateway\" TEXT, \"DNSServer\" TEXT, \"DHCP\" INTEGER, \"NetworkName\" TEXT);"
            "CREATE TABLE IF NOT EXISTS setting(file TEXT NOT NULL COLLATE NOCASE,"
            " section TEXT NOT NULL COLLATE NOCASE, key TEXT NOT NULL COLLATE NOCASE, value TEXT,"
            " PRIMARY KEY(file, section, key)) WITHOUT ROWID;";
        if (!Exec(fixed)) {
            *error = std::string("cannot create the schema: ") + sqlite3_errmsg(db_);
            return false;
        }
        sqlite3_stmt* v = Stmt("SELECT max(version) FROM schema_version");
        // If the version query cannot be prepared, -1 is taken, which is below kSchemaVersion, so
        // a version row is inserted.
        int64_t version = v ? ScalarInt(v, 0) : -1;
        if (version > kSchemaVersion) {
            *error = "the database has schema version " + std::to_string(version) +
                     ", newer than this server's " + std::to_string(kSchemaVersion);
            return false;
        }
        if (version < kSchemaVersion) {
            // Inserts a new row rather than updating. Reading with max() makes the highest
            // recorded version the one that counts.
            std::string sql = "INSERT INTO schema_version VALUES(" + std::to_string(kSchemaVersion) + ")";
            if (!Exec(sql.c_str())) {
                *error = "cannot record the schema version";
                return false;
            }
        }
        for (Family& f : families_) {
            if (!f.def) continue;
            // Each family table has an integer primary key id, then one column per Column in
            // order.
            std::string create = "CREATE TABLE IF NOT EXISTS " + std::string(f.def->table) + "(id INTEGER PRIMARY KEY";
            for (const Column& c : f.cols) create += ", " + ColumnSql(c);
            create += ")";
            if (!Exec(create.c_str())) {
                *error = std::string("cannot create table ") + f.def->table + ": " + sqlite3_errmsg(db_);
                return false;
            }
            // A file written by a server with fewer fields gets the new ones, holding defaults.
            std::vector<std::string> have;
            sqlite3_stmt* info = nullptr;
            std::string pragma = "PRAGMA table_info(" + std::string(f.def->table) + ")";
            if (sqlite3_prepare_v2(db_, pragma.c_str(), -1, &info, nullptr) == SQLITE_OK) {
                while (sqlite3_step(info) == SQLITE_ROW)
                    have.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(info, 1)));
                sqlite3_finalize(info);
            }
            for (const Column& c : f.cols) {
                if (std::find(have.begin(), have.end(), c.name) != have.end()) continue;
                // ALTER TABLE with a DEFAULT gives every existing row that default, so old rows
                // read as the value an older version implies.
                std::string alter = "ALTER TABLE " + std::string(f.def->table) + " ADD COLUMN " + ColumnSql(c);
                if (!Exec(alter.c_str())) {
                    *error = "cannot add column " + c.name;
                    return false;
                }
            }
            // Index names are the table name plus a suffix, such as hose_number. Repeating the
            // same name with IF NOT EXISTS is a no-op.
            auto index = [&](const std::string& cols, const std::string& suffix) {
                std::string sql = "CREATE INDEX IF NOT EXISTS " + std::string(f.def->table) + "_" + suffix +
                                  " ON " + f.def->table + "(" + cols + ")";
                return Exec(sql.c_str());
            };
            bool ok = true;
            if (f.numberCol >= 0)
                ok &= index(f.scopeCol >= 0 ? Quote(f.cols[f.scopeCol].name) + ",\"Number\"" : "\"Number\"", "number");
            if (f.nameCol >= 0) ok &= index("\"Name\"", "name");
            // Sale items get no Tag index, while every other family with a Tag column does.
            if (f.tagCol >= 0 && f.def->tableId != kTableSaleItems) ok &= index("\"Tag\"", "tag");
            // One index per reference, which DoDelete's in-use searches and the Validate lookups
            // filter on. Card clients declare three ParentID references, and the repeats are
            // no-ops.
            for (const RefDef& r : f.def->refs) ok &= index(Quote(r.column), std::string("ref_") + r.column);
            if (!ok) {
                *error = std::string("cannot index ") + f.def->table;
                return false;
            }
        }
        return true;
    }

    // For example, PanID with type kI64 and default -1 gives "PanID" INTEGER DEFAULT -1. Real and
    // date defaults use %.17g, which keeps a double exact. Text is always DEFAULT ''.
    static std::string ColumnSql(const Column& c) {
        std::string sql = Quote(c.name) + " " + SqlType(c.type) + " DEFAULT ";
        if (c.type == Type::kText) return sql + "''";
        char buf[64];
        if (IsIntType(c.type))
            std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(c.defaultValue.i));
        else
            std::snprintf(buf, sizeof buf, "%.17g", c.defaultValue.f);
        return sql + buf;
    }

    // ---- families and plans ----

    bool BuildFamilies(std::string* error) {
        // Every family slot exists before any def is set, so families_[tableId] can be indexed
        // directly.
        families_.resize(kTableSettings + 1);
        for (const FamilyDef& d : FamilyDefs()) {
            Family& f = families_[d.tableId];
            f.def = &d;
            // Only the newest getter defines the columns. Older getters and setters are later
            // mapped onto them.
            const FunctionInfo* g = api::FindFunction(d.newestGetter);
            if (!g) {
                *error = std::string("no function ") + d.newestGetter;
                return false;
            }
            // Only outputs become columns, so the ID input is left out and column order equals the
            // getter's out order, which MapColumn's positional fallback relies on.
            for (const ParamInfo& p : api::ParamsOf(*g)) {
                if (p.dir != Dir::kOut) continue;
                f.cols.push_back({std::string(FieldName(p.name)), p.type, Value::Zero(p.type)});
            }
            for (auto& [name, type] : d.extras) f.cols.push_back({name, type, Value::Zero(type)});
            // Text columns default to empty text rather than the zero value of their type.
            for (Column& c : f.cols) {
                if (c.type == Type::kText) c.defaultValue = Value::Text(u"");
            }
            for (const FieldDefault& fd : d.defaults) {
                int i = f.ColumnIndex(fd.name);
                if (i < 0) {
                    *error = std::string("no field ") + fd.name + " in " + d.table;
                    return false;
                }
                Column& c = f.cols[i];
                // The double from FamilyDef is converted to the column's type, going through int64
                // first for integer columns.
                c.defaultValue = IsIntType(c.type) ? Value::I64(static_cast<int64_t>(fd.value)).As(c.type)
                                                   : Value::F64(fd.value).As(c.type);
            }
            f.numberCol = f.ColumnIndex("Number");
            f.nameCol = f.ColumnIndex("Name");
            // A named scope that is not a column gives -1, and Number is then unique table-wide.
            f.scopeCol = d.numberScope ? f.ColumnIndex(d.numberScope) : -1;
            f.cardTypeCol = f.ColumnIndex("CardType");
            f.tagCol = f.ColumnIndex("Tag");
            // AddedDT and UpdatedDT are stamped only for families that ask for it; for the others
            // the indexes stay -1.
            if (d.stampsDates) {
                f.addedCol = f.ColumnIndex("AddedDT");
                f.updatedCol = f.ColumnIndex("UpdatedDT");
            }
        }
        return true;
    }

    // Builds each family's fixed SQL once. Column order here is the bind order of WriteRow and the
    // read order of ReadRow. For columns A and B: SELECT "A","B" FROM t WHERE id=? and INSERT INTO
    // t(id,"A","B") VALUES(?,?,?).
    bool PrepareFamilies() {
        for (Family& f : families_) {
            if (!f.def) continue;
            std::string t = f.def->table, cols, marks, sets;
            for (size_t i = 0; i < f.cols.size(); ++i) {
                if (i) {
                    cols += ',';
                    sets += ',';
                }
                cols += Quote(f.cols[i].name);
                marks += ",?";
                sets += Quote(f.cols[i].name);
                sets += "=?";
            }
            f.select = Stmt("SELECT " + cols + " FROM " + t + " WHERE id=?");
            f.exists = Stmt("SELECT 1 FROM " + t + " WHERE id=?");
            f.insert = Stmt("INSERT INTO " + t + "(id," + cols + ") VALUES(?" + marks + ")");
            f.update = Stmt("UPDATE " + t + " SET " + sets + " WHERE id=?");
            f.remove = Stmt("DELETE FROM " + t + " WHERE id=?");
            f.maxId = Stmt("SELECT max(id) FROM " + t);
            // Every family needs these six statements, so any failure aborts the open.
            if (!f.select || !f.exists || !f.insert || !f.update || !f.remove || !f.maxId) return false;
            if (f.numberCol >= 0) {
                std::string scope = f.scopeCol >= 0 ? " AND " + Quote(f.cols[f.scopeCol].name) + "=?" : "";
                // Binds Number and then the scope value when scoped. ORDER BY id makes the lowest
                // ID win if rows share a Number.
                f.byNumber = Stmt("SELECT id FROM " + t + " WHERE \"Number\"=?" + scope + " ORDER BY id LIMIT 1");
                f.duplicate = Stmt("SELECT id FROM " + t + " WHERE \"Number\"=? AND id<>?" + scope + " LIMIT 1");
                f.maxNumber = Stmt("SELECT max(\"Number\") FROM " + t + (f.scopeCol >= 0 ? " WHERE " + Quote(f.cols[f.scopeCol].name) + "=?" : ""));
                if (!f.byNumber || !f.duplicate || !f.maxNumber) return false;
            }
            if (f.nameCol >= 0) {
                f.byName = Stmt("SELECT id FROM " + t + " WHERE \"Name\"=? ORDER BY id LIMIT 1");
                if (!f.byName) return false;
            }
        }
        return true;
    }

    // Resets the slot of this function to a fresh plan. A null name, or one absent from the
    // function table, gives nullptr, and callers then skip that function.
    Plan* PlanFor(const char* name, Op op, Family* f) {
        if (!name) return nullptr;
        const FunctionInfo* info = api::FindFunction(name);
        if (!info) return nullptr;
        Plan& p = plans_[static_cast<size_t>(info->id)];
        p = Plan{};
        p.op = op;
        p.family = f;
        p.info = info;
        for (const ParamInfo& pi : api::ParamsOf(*info))
            if (pi.dir == Dir::kOut) p.outTypes.push_back(pi.type);
        return &p;
    }

    // Column of parameter `param` at `position` (its place among the family's getter fields):
    // by name, else by position when the types agree.
    static int MapColumn(const Family& f, const ParamInfo& param, int position) {
        int c = f.ColumnIndex(FieldName(param.name));
        if (c >= 0) return c;
        if (position >= 0 && position < static_cast<int>(f.cols.size()) && f.cols[position].type == param.type)
            return position;
        return -1;
    }

    void BuildPlans() {
        // Every function starts as kNone, so anything not planned below is unsupported.
        plans_.assign(api::kFunctionCount, Plan{});
        for (Family& f : families_) {
            if (!f.def) continue;
            const FamilyDef& d = *f.def;
            PlanFor(d.count, Op::kCount, &f);
            PlanFor(d.ordinal, Op::kOrdinal, &f);
            PlanFor(d.byNumber, Op::kByNumber, &f);
            PlanFor(d.byName, Op::kByName, &f);
            PlanFor(d.del, Op::kDelete, &f);
            for (const char* g : d.getters) {
                Plan* p = PlanFor(g, Op::kGet, &f);
                if (!p) continue;
                int pos = 0;
                // pos counts outputs only, matching the column order taken from the newest
                // getter's outputs.
                for (const ParamInfo& pi : api::ParamsOf(*p->info))
                    if (pi.dir == Dir::kOut) p->cols.push_back(MapColumn(f, pi, pos++));
            }
            for (const char* s : d.setters) {
                Plan* p = PlanFor(s, Op::kSet, &f);
                if (!p) continue;
                auto params = api::ParamsOf(*p->info);
                // Starts at 1 to skip the ID. Position i−1 aligns each input with the getter out
                // of the same place, so a setter mirroring a getter maps even where names differ.
                for (size_t i = 1; i < params.size(); ++i) {
                    int c = MapColumn(f, params[i], static_cast<int>(i) - 1);
                    p->cols.push_back(c);
                    if (c >= 0 && c == f.numberCol) p->setsNumber = true;
                }
                // With no Number column there is no number to check, so a set on a missing ID may
                // create the object.
                if (f.numberCol < 0) p->setsNumber = true;  // unnumbered: any setter may create
            }
            if (Plan* p = PlanFor(d.add, Op::kAdd, &f)) {
                // Add inputs map by name only (position -1), since their order need not follow the
                // getter's.
                for (const ParamInfo& pi : api::ParamsOf(*p->info))
                    if (pi.dir == Dir::kIn) p->cols.push_back(MapColumn(f, pi, -1));
            }
        }
        // Builds a filtered count or ordinal. The Index input is skipped, so filterIndex lines up
        // with the inputs after it, which Run passes as in.subspan(1).
        auto filtered = [&](const char* name, Op op, int32_t table) {
            Plan* p = PlanFor(name, op, &families_[table]);
            if (!p) return;
            const auto& filters = FiltersOf(table);
            for (const ParamInfo& pi : api::ParamsOf(*p->info)) {
                if (pi.dir != Dir::kIn || std::string_view(pi.name) == "Index") continue;
                int found = -1;
                for (size_t k = 0; k < filters.size(); ++k)
                    if (std::string_view(filters[k].param) == pi.name) found = static_cast<int>(k);
                p->filterIndex.push_back(found);
            }
        };
        filtered("GetProductsCount", Op::kFilterCount, kTableProducts);
        filtered("GetProductByOrdinal", Op::kFilterOrdinal, kTableProducts);
        filtered("GetLogEventCount", Op::kFilterCount, kTableLogEvents);
        filtered("GetLogEventByOrdinal", Op::kFilterOrdinal, kTableLogEvents);
        filtered("GetLogEventCountEx", Op::kFilterCount, kTableLogEvents);
        filtered("GetLogEventByOrdinalEx", Op::kFilterOrdinal, kTableLogEvents);
        filtered("GetSaleItemsCount", Op::kFilterCount, kTableSaleItems);
        filtered("GetSaleItemByOrdinal", Op::kFilterOrdinal, kTableSaleItems);
        filtered("GetSaleItemsCountEx", Op::kFilterCount, kTableSaleItems);
        filtered("GetSaleItemByOrdinalEx", Op::kFilterOrdinal, kTableSaleItems);

        auto special = [&](const char* name, SpecialFn fn) {
            if (Plan* p = PlanFor(name, Op::kSpecial, nullptr)) p->special = fn;
        };
        special("GetGradePrice", &Impl::GetGradePrice);
        special("SetGradePrice", &Impl::SetGradePrice);
        special("GetPumpHosesCount", &Impl::GetPumpHosesCount);
        special("GetPumpHoseByNumber", &Impl::GetPumpHoseByNumber);
        special("GetHoseSummary", &Impl::GetHoseSummary);
        // The Ex versions share one handler. FillByName fills whatever outputs the current plan's
        // function has, so each version gets its own set.
        special("GetHoseSummaryEx", &Impl::GetHoseSummary);
        special("GetHoseSummaryEx2", &Impl::GetHoseSummary);
        special("GetTankSummary", &Impl::GetTankSummary);
        special("GetTankSummaryEx", &Impl::GetTankSummary);
        special("GetTankSummaryEx2", &Impl::GetTankSummary);
        special("GetTankSummaryEx3", &Impl::GetTankSummary);
        special("GetSaleItemSummary", &Impl::GetSaleItemSummary);
        special("GetStrappingTableData", &Impl::GetStrappingTableData);
        special("SetStrappingTableData", &Impl::SetStrappingTableData);
        special("GetStrappingTableElement", &Impl::GetStrappingTableElement);
        special("SetStrappingTableElement", &Impl::SetStrappingTableElement);
        special("GetCardType", &Impl::GetCardType);
        special("FindCard", &Impl::FindCard);
        special("GetPriceSignElement", &Impl::GetPriceSignElement);
        special("SetPriceSignElement", &Impl::SetPriceSignElement);
        special("GetTCPIPConfig", &Impl::GetTCPIPConfig);
        special("SetTCPIPConfig", &Impl::SetTCPIPConfig);
        special("GetDateTime", &Impl::GetDateTime);
        special("SetDateTime", &Impl::SetDateTime);
        special("GetIniValue", &Impl::GetIniValue);
        special("SetIniValue", &Impl::SetIniValue);
        special("GetIniValueEx", &Impl::GetIniValue);
        special("SetIniValueEx", &Impl::SetIniValue);
        special("GetSerialNo", &Impl::GetSerialNo);
        special("GetDeviceDetails", &Impl::GetDeviceDetails);
        special("GetZB2GConfig", &Impl::GetZB2GConfig);
        special("SetZBCoordPan", &Impl::SetZBCoordPan);
        special("ClearLogEvent", &Impl::ClearLogEvent);
        special("AckLogEvent", &Impl::AckLogEvent);
        special("SaleItemLock", &Impl::SaleItemLock);
        special("SaleItemUnlock", &Impl::SaleItemUnlock);
        special("SaleItemClear", &Impl::SaleItemClear);
        special("SaleItemLockAndClear", &Impl::SaleItemLockAndClear);
        special("SaleItemAckDBLog", &Impl::SaleItemAckDBLog);
        special("SaleItemAckVolLog", &Impl::SaleItemAckVolLog);
    }

    // ---- rows ----

    Family& F(int32_t table) { return families_[table]; }

    // Only checks presence, with no columns read. It is used for reference checks and for handlers
    // that need the object to exist.
    bool Exists(Family& f, int64_t id) {
        Reset r{f.exists};
        sqlite3_bind_int64(f.exists, 1, id);
        return sqlite3_step(f.exists) == SQLITE_ROW;
    }

    // Returns false, leaving row as it was, when no row has this id. Otherwise row is resized to
    // the column count and filled in column order.
    bool ReadRow(Family& f, int64_t id, std::vector<Value>& row) {
        Reset r{f.select};
        sqlite3_bind_int64(f.select, 1, id);
        if (sqlite3_step(f.select) != SQLITE_ROW) return false;
        row.resize(f.cols.size());
        for (size_t i = 0; i < f.cols.size(); ++i) row[i] = ColumnValue(f.select, static_cast<int>(i), f.cols[i].type);
        return true;
    }

    // A row of column defaults: the start of Add and of a setter that creates the object.
    static void DefaultRow(const Family& f, std::vector<Value>& row) {
        row.resize(f.cols.size());
        for (size_t i = 0; i < f.cols.size(); ++i) row[i] = f.cols[i].defaultValue;
    }

    // Bind positions follow PrepareFamilies. An insert puts the id at 1 and the columns at 2..n+1.
    // An update puts the columns at 1..n and the id at n+1. The change is queued with +1 for
    // insert and 0 for update.
    bool WriteRow(Family& f, int64_t id, const std::vector<Value>& row, bool insert) {
        sqlite3_stmt* s = insert ? f.insert : f.update;
        Reset r{s};
        int n = static_cast<int>(f.cols.size());
        if (insert) {
            sqlite3_bind_int64(s, 1, id);
            for (int i = 0; i < n; ++i) Bind(s, i + 2, row[i], f.cols[i].type);
        } else {
            for (int i = 0; i < n; ++i) Bind(s, i + 1, row[i], f.cols[i].type);
            sqlite3_bind_int64(s, n + 1, id);
        }
        if (sqlite3_step(s) != SQLITE_DONE) return false;
        pendingIds_.push_back({&f, static_cast<int32_t>(id), insert ? 1 : 0});
        Changed(f.def->tableId, static_cast<int32_t>(id));
        return true;
    }

    // The list is comma-delimited at both ends. For example, ",4,6," with card type 6 finds ",6,",
    // while 14 finds nothing, since ",14," is absent. A null list matches every card type.
    static bool CardTypeMatches(const char* list, int64_t cardType) {
        if (!list) return true;
        std::string needle = "," + std::to_string(cardType) + ",";
        return std::strstr(list, needle.c_str()) != nullptr;
    }

    // Checks a row about to be written as object `id` of `f`.
    // `before` is the stored row when the object exists: an unchanged Number (and scope) needs
    // no duplicate check.
    int32_t Validate(Family& f, int64_t id, const std::vector<Value>& row, const std::vector<Value>* before = nullptr) {
        if (f.numberCol >= 0) {
            int64_t number = row[f.numberCol].AsInt();
            // Number must be 1..INT32_MAX, since it is returned as a 32-bit value.
            if (number < 1 || number > INT32_MAX) return QUENDRIL_BAD_ARGUMENT;
            // An existing object keeping its Number and scope skips the duplicate search. A hose
            // keeping Number 2 but moving to another pump is still checked on the new pump.
            bool same = before && (*before)[f.numberCol].AsInt() == number &&
                        (f.scopeCol < 0 || (*before)[f.scopeCol].AsInt() == row[f.scopeCol].AsInt());
            // The guard is made before binding, so the bindings are cleared even when the step is
            // skipped.
            Reset r{f.duplicate};
            sqlite3_bind_int64(f.duplicate, 1, number);
            sqlite3_bind_int64(f.duplicate, 2, id);
            if (f.scopeCol >= 0) sqlite3_bind_int64(f.duplicate, 3, row[f.scopeCol].AsInt());
            if (!same && sqlite3_step(f.duplicate) == SQLITE_ROW) return QUENDRIL_DUPLICATE;
        }
        // Families without CardType use 0. That passes only references whose list is null.
        int64_t cardType = f.cardTypeCol >= 0 ? row[f.cardTypeCol].AsInt() : 0;
        for (const RefDef& ref : f.def->refs) {
            if (!ref.checkOnSet || !CardTypeMatches(ref.cardTypes, cardType)) continue;
            int64_t target = row[f.ColumnIndex(ref.column)].AsInt();
            // 0 or less means no reference, which is allowed unless required. A hose needs a pump,
            // while a missing tank is allowed.
            if (target <= 0) {
                if (ref.required) return kResultBadReference;
                continue;
            }
            // Walks the parent chain to refuse a cycle. If client 5 has parent 3 and client 3 is
            // set to parent 5, the walk reads 5, finds parent 3, equals the id, and refuses. It
            // stops at a missing parent, a parent outside the card-type list, or 100000 steps.
            if (ref.target == f.def->tableId) {
                // A chain of parents must end: no object may be its own ancestor.
                int64_t at = target;
                std::vector<Value> parent;
                for (int steps = 0; at > 0 && steps < 100000; ++steps) {
                    if (at == id) return QUENDRIL_BAD_ARGUMENT;
                    if (!ReadRow(f, at, parent)) break;
                    if (!CardTypeMatches(ref.cardTypes, parent[f.cardTypeCol].AsInt())) break;
                    at = parent[f.ColumnIndex(ref.column)].AsInt();
                }
            }
            // Any positive reference, cycle-free or not, must name an existing object of its
            // target family.
            if (!Exists(F(ref.target), target)) return kResultBadReference;
        }
        return QUENDRIL_OK;
    }

    void Stamp(Family& f, std::vector<Value>& row, bool created) {
        // Both stamps use the controller's time for this call, so a replayed write stamps the time
        // it first had.
        double now = Now();
        if (created && f.addedCol >= 0) row[f.addedCol] = Value::Date(now);
        if (f.updatedCol >= 0) row[f.updatedCol] = Value::Date(now);
    }

    // ---- generic handlers ----

    void FillOuts(const Plan& p, const std::vector<Value>& row, std::vector<Value>& out) {
        // Each output is its column converted to the output's type, or zero when the field has no
        // column.
        for (size_t k = 0; k < p.cols.size(); ++k) {
            int c = p.cols[k];
            out[k] = c >= 0 ? row[c].As(p.outTypes[k]) : Value::Zero(p.outTypes[k]);
        }
    }

    int32_t DoGet(Plan& p, std::span<const Value> in, std::vector<Value>& out) {
        std::vector<Value> row;
        // in[0] is the object's ID.
        if (!ReadRow(*p.family, in[0].AsInt(), row)) return QUENDRIL_NOT_FOUND;
        FillOuts(p, row, out);
        return QUENDRIL_OK;
    }

    int32_t DoSet(Plan& p, std::span<const Value> in) {
        int64_t id = in[0].AsInt();
        // The ID range is checked before any transaction, so a bad ID writes no journal record.
        if (id <= 0 || id > INT32_MAX) return QUENDRIL_BAD_ARGUMENT;
        Family& f = *p.family;
        return Write([&]() -> int32_t {
            std::vector<Value> row;
            bool exists = ReadRow(f, id, row);
            // A missing object is created only by a setter that carries Number, or by any setter
            // of an unnumbered family. Other setters report QUENDRIL_NOT_FOUND.
            if (!exists) {
                if (!p.setsNumber) return QUENDRIL_NOT_FOUND;
                DefaultRow(f, row);
            }
            std::vector<Value> before;
            // The stored row before the overlay, kept for Validate's unchanged-Number shortcut.
            if (exists) before = row;
            for (size_t k = 0; k < p.cols.size(); ++k)
                if (p.cols[k] >= 0) row[p.cols[k]] = in[k + 1].As(f.cols[p.cols[k]].type);
            Stamp(f, row, !exists);
            // Validation sees the final row, after the inputs and stamps, so it checks exactly
            // what is written.
            if (int32_t rc = Validate(f, id, row, exists ? &before : nullptr)) return rc;
            return WriteRow(f, id, row, !exists) ? QUENDRIL_OK : QUENDRIL_INTERNAL_ERROR;
        });
    }

    // The new ID is the table's highest ID plus one. The Number is the highest in its scope plus
    // one, and any Number given as input is overwritten. With IDs 1, 2 and 5 the new ID is 6, and
    // hoses 1 and 2 on pump 3 give the next hose there Number 3.
    int32_t DoAdd(Plan& p, std::span<const Value> in, std::vector<Value>& out) {
        Family& f = *p.family;
        int64_t newId = 0, newNumber = 0;
        int32_t rc = Write([&]() -> int32_t {
            std::vector<Value> row;
            DefaultRow(f, row);
            for (size_t k = 0; k < p.cols.size(); ++k)
                if (p.cols[k] >= 0) row[p.cols[k]] = in[k].As(f.cols[p.cols[k]].type);
            newId = ScalarInt(f.maxId, 0) + 1;
            // IDs are returned as 32-bit values, so the table is full once the highest ID reaches
            // INT32_MAX.
            if (newId > INT32_MAX) return QUENDRIL_TOO_LARGE;
            if (f.numberCol >= 0) {
                // The scoped maxNumber has its scope placeholder at position 1. ScalarInt's reset
                // clears that binding afterwards.
                if (f.scopeCol >= 0) sqlite3_bind_int64(f.maxNumber, 1, row[f.scopeCol].AsInt());
                newNumber = ScalarInt(f.maxNumber, 0) + 1;
                row[f.numberCol] = Value::I32(static_cast<int32_t>(newNumber));
            }
            Stamp(f, row, true);
            if (int32_t v = Validate(f, newId, row)) return v;
            return WriteRow(f, newId, row, true) ? QUENDRIL_OK : QUENDRIL_INTERNAL_ERROR;
        });
        if (rc == QUENDRIL_OK) {
            out[0] = Value::I32(static_cast<int32_t>(newId));
            // The first output is the new ID. The second, when the Add has one, is the new Number;
            // it stays 0 for unnumbered families.
            if (out.size() > 1) out[1] = Value::I32(static_cast<int32_t>(newNumber));
        }
        return rc;
    }

    int32_t DoDelete(Family& f, int64_t id) {
        // Refuses with QUENDRIL_IN_USE when any row of any family still refers to the object.
        // Grade prices and strapping data are owned by their grade or tank and go with it.
        return Write([&]() -> int32_t {
            if (!Exists(f, id)) return QUENDRIL_NOT_FOUND;
            for (Family& g : families_) {
                if (!g.def) continue;
                for (const RefDef& ref : g.def->refs) {
                    if (ref.target != f.def->tableId) continue;
                    // Slot values below 5 are not ZigBee IDs. Without this, a pump whose
                    // SlotZigBeeID is 1 would block deleting ZigBee device 1.
                    if (ref.target == kTableZigBee && id < kFirstZigBeeSlotId) continue;
                    std::string sql = "SELECT 1 FROM " + std::string(g.def->table) + " WHERE " + Quote(ref.column) + "=?";
                    if (ref.cardTypes) {
                        // Turns ",4,6," into "4,6" by dropping the first and last characters, for
                        // an IN list.
                        std::string list(ref.cardTypes + 1);
                        list.pop_back();
                        sql += " AND \"CardType\" IN (" + list + ")";
                    }
                    // For a family referring to itself, the row being deleted is left out, so only
                    // other rows can keep it.
                    if (&g == &f) sql += " AND id<>?";
                    sqlite3_stmt* s = Stmt(sql + " LIMIT 1");
                    if (!s) return QUENDRIL_INTERNAL_ERROR;
                    Reset r{s};
                    sqlite3_bind_int64(s, 1, id);
                    if (&g == &f) sqlite3_bind_int64(s, 2, id);
                    if (sqlite3_step(s) == SQLITE_ROW) return QUENDRIL_IN_USE;
                }
            }
            if (f.def->tableId == kTableGrades) {
                sqlite3_stmt* s = Stmt("DELETE FROM grade_price WHERE grade_id=?");
                Reset r{s};
                sqlite3_bind_int64(s, 1, id);
                if (sqlite3_step(s) != SQLITE_DONE) return QUENDRIL_INTERNAL_ERROR;
            }
            if (f.def->tableId == kTableTanks) {
                for (const char* sql : {"DELETE FROM strap_table WHERE tank_id=?", "DELETE FROM strap_element WHERE tank_id=?"}) {
                    sqlite3_stmt* s = Stmt(sql);
                    Reset r{s};
                    sqlite3_bind_int64(s, 1, id);
                    if (sqlite3_step(s) != SQLITE_DONE) return QUENDRIL_INTERNAL_ERROR;
                }
            }
            Reset r{f.remove};
            sqlite3_bind_int64(f.remove, 1, id);
            if (sqlite3_step(f.remove) != SQLITE_DONE) return QUENDRIL_INTERNAL_ERROR;
            // Queued as -1 so Release removes the ID from a loaded ID list.
            pendingIds_.push_back({&f, static_cast<int32_t>(id), -1});
            Changed(f.def->tableId, static_cast<int32_t>(id));
            return QUENDRIL_OK;
        });
    }

    // Loaded once, then kept current by Release. If the statement cannot be prepared, the list is
    // empty but still marked loaded.
    const std::vector<int32_t>& Ids(Family& f) {
        if (!f.idsLoaded) {
            f.ids.clear();
            sqlite3_stmt* s = Stmt("SELECT id FROM " + std::string(f.def->table) + " ORDER BY id");
            Reset r{s};
            while (s && sqlite3_step(s) == SQLITE_ROW) f.ids.push_back(sqlite3_column_int(s, 0));
            f.idsLoaded = true;
        }
        return f.ids;
    }

    // 1-based. With IDs {2, 5, 9}, index 3 gives 9, while 0 or 4 gives QUENDRIL_NOT_FOUND.
    static int32_t Ordinal(const std::vector<int32_t>& ids, int64_t index, std::vector<Value>& out) {
        if (index < 1 || index > static_cast<int64_t>(ids.size())) return QUENDRIL_NOT_FOUND;
        out[0] = Value::I32(ids[static_cast<size_t>(index - 1)]);
        return QUENDRIL_OK;
    }

    // The caller binds the statement and holds its Reset guard. Only the first column of the first
    // row is read.
    int32_t Lookup(sqlite3_stmt* s, std::vector<Value>& out) {
        if (sqlite3_step(s) != SQLITE_ROW) return QUENDRIL_NOT_FOUND;
        out[0] = Value::I32(sqlite3_column_int(s, 0));
        return QUENDRIL_OK;
    }

    // The IDs that pass the filter values of a filtered count or ordinal call.
    const std::vector<int32_t>* FilteredIds(Plan& p, std::span<const Value> filters) {
        const auto& defs = FiltersOf(p.family->def->tableId);
        std::vector<Value> key(filters.begin(), filters.end());
        FilterCache& c = filterCache_;
        // A hit needs the same table, no write since, and equal filter values.
        if (c.table == p.family->def->tableId && c.generation == generation_ && c.key == key) return &c.ids;
        std::string sql = "SELECT id FROM " + std::string(p.family->def->table);
        std::vector<std::pair<const Value*, Type>> binds;
        bool first = true;
        for (size_t k = 0; k < filters.size() && k < p.filterIndex.size(); ++k) {
            int fi = p.filterIndex[k];
            const Value& v = filters[k];
            if (fi < 0) continue;
            // Empty text means no filter for text. Reals, which are the dates, filter only above
            // 0. Integers filter unless -1, so DeviceType 0 selects type 0 while -1 selects all.
            bool active = v.IsText() ? !v.text.empty() : v.IsReal() ? v.f > 0 : v.i != -1;
            if (!active) continue;
            sql += first ? " WHERE " : " AND ";
            sql += defs[fi].condition;
            first = false;
            // Holds a pointer into the caller's span, valid for this call, and binds with the
            // value's own type.
            binds.emplace_back(&v, v.type);
        }
        // Ordered by id, so filtered ordinals follow the same order as unfiltered ones.
        sql += " ORDER BY id";
        // Each distinct set of active filters is its own SQL text and its own cached statement.
        sqlite3_stmt* s = Stmt(sql);
        if (!s) return nullptr;
        Reset r{s};
        for (size_t b = 0; b < binds.size(); ++b) Bind(s, static_cast<int>(b) + 1, *binds[b].first, binds[b].second);
        c.ids.clear();
        while (sqlite3_step(s) == SQLITE_ROW) c.ids.push_back(sqlite3_column_int(s, 0));
        c.table = p.family->def->tableId;
        c.key = std::move(key);
        c.generation = generation_;
        return &c.ids;
    }

    int32_t Run(Plan& p, std::span<const Value> in, std::vector<Value>& out, const CallContext& ctx) {
        Family* f = p.family;
        switch (p.op) {
            case Op::kGet: return DoGet(p, in, out);
            case Op::kSet: return DoSet(p, in);
            case Op::kAdd: return DoAdd(p, in, out);
            case Op::kDelete: return DoDelete(*f, in[0].AsInt());
            // Counts come from the loaded ID list, with no SQL after the first load.
            case Op::kCount: out[0] = Value::I32(static_cast<int32_t>(Ids(*f).size())); return QUENDRIL_OK;
            case Op::kOrdinal: return Ordinal(Ids(*f), in[0].AsInt(), out);
            case Op::kByNumber: {
                Reset r{f->byNumber};
                // Binds only the Number. Hoses, the one scoped family, have no by-number function.
                sqlite3_bind_int64(f->byNumber, 1, in[0].AsInt());
                return Lookup(f->byNumber, out);
            }
            case Op::kByName: {
                // An empty or null name is not looked up at all.
                if (in[0].IsNull() || in[0].text.empty()) return QUENDRIL_NOT_FOUND;
                Reset r{f->byName};
                Bind(f->byName, 1, in[0], Type::kText);
                return Lookup(f->byName, out);
            }
            case Op::kFilterCount: {
                const auto* ids = FilteredIds(p, in);
                if (!ids) return QUENDRIL_INTERNAL_ERROR;
                out[0] = Value::I32(static_cast<int32_t>(ids->size()));
                return QUENDRIL_OK;
            }
            case Op::kFilterOrdinal: {
                // in[0] is the ordinal index, and the remaining inputs are the filters.
                const auto* ids = FilteredIds(p, in.subspan(1));
                if (!ids) return QUENDRIL_INTERNAL_ERROR;
                return Ordinal(*ids, in[0].AsInt(), out);
            }
            case Op::kSpecial: return (this->*p.special)(in, out, ctx);
            case Op::kNone: break;
        }
        return QUENDRIL_NOT_SUPPORTED;
    }

    // ---- composite records (summaries) ----

    // Fills the outs of the current special function by name from `base`, then from the rows of
    // `related` under their prefixes ("Pump" + "Name" -> PumpName), then from the related rows
    // unprefixed. Names found nowhere are zero.
    struct Source {
        // The family whose columns are searched for this source.
        const Family* family;
        // nullptr when the related object does not exist.
        const std::vector<Value>* row;
        // Empty for the main record. Otherwise it is the prefix that outputs of this related
        // record carry.
        const char* prefix;
    };

    // Set by Call before Run, so FillByName knows the outputs of the function being run.
    const Plan* current_ = nullptr;

    // Entries in extra win outright. For a hose summary's PumpName, pass 0 searches the hose row
    // unprefixed, and pass 1 strips "Pump" and finds the pump's Name. An output like Capacity with
    // no prefix match is found in pass 2 among the related rows, such as the tank.
    void FillByName(const std::vector<Source>& sources, std::vector<Value>& out,
                    const std::vector<std::pair<const char*, Value>>& extra = {}) {
        size_t k = 0;
        for (const ParamInfo& pi : api::ParamsOf(*current_->info)) {
            if (pi.dir != Dir::kOut) continue;
            std::string_view name = FieldName(pi.name);
            const Value* found = nullptr;
            for (auto& [n, v] : extra)
                if (name == n) found = &v;
            for (int pass = 0; pass < 3 && !found; ++pass) {
                for (const Source& s : sources) {
                    if (found || !s.row) break;
                    std::string_view prefix = s.prefix;
                    if (pass == 0 && !prefix.empty()) continue;
                    if (pass == 1 && (prefix.empty() || name.substr(0, prefix.size()) != prefix)) continue;
                    if (pass == 2 && prefix.empty()) continue;
                    std::string_view field = pass == 1 ? name.substr(prefix.size()) : name;
                    int c = s.family->ColumnIndex(field);
                    if (c >= 0) found = &(*s.row)[c];
                }
            }
            // Outputs found nowhere are zero of their type.
            out[k] = found ? found->As(pi.type) : Value::Zero(pi.type);
            ++k;
        }
    }

    // Only the hose must exist. The pump and tank come from its IDs, and the grade through the
    // tank. GradeID is supplied from the tank, since the hose has no such column.
    int32_t GetHoseSummary(std::span<const Value> in, std::vector<Value>& out, const CallContext&) {
        std::vector<Value> hose, pump, tank, grade;
        if (!ReadRow(F(kTableHoses), in[0].AsInt(), hose)) return QUENDRIL_NOT_FOUND;
        Family& h = F(kTableHoses);
        bool hasPump = ReadRow(F(kTablePumps), hose[h.ColumnIndex("PumpID")].AsInt(), pump);
        bool hasTank = ReadRow(F(kTableTanks), hose[h.ColumnIndex("TankID")].AsInt(), tank);
        bool hasGrade = hasTank && ReadRow(F(kTableGrades), tank[F(kTableTanks).ColumnIndex("GradeID")].AsInt(), grade);
        FillByName({{&h, &hose, ""},
                    {&F(kTablePumps), hasPump ? &pump : nullptr, "Pump"},
                    {&F(kTableTanks), hasTank ? &tank : nullptr, "Tank"},
                    {&F(kTableGrades), hasGrade ? &grade : nullptr, "Grade"}},
                   out, {{"GradeID", Value::I32(hasTank ? static_cast<int32_t>(tank[F(kTableTanks).ColumnIndex("GradeID")].AsInt()) : 0)}});
        return QUENDRIL_OK;
    }

    // The grade is optional. State and AlarmsMask come from extra, so no column can supply them.
    int32_t GetTankSummary(std::span<const Value> in, std::vector<Value>& out, const CallContext&) {
        std::vector<Value> tank, grade;
        Family& t = F(kTableTanks);
        if (!ReadRow(t, in[0].AsInt(), tank)) return QUENDRIL_NOT_FOUND;
        bool hasGrade = ReadRow(F(kTableGrades), tank[t.ColumnIndex("GradeID")].AsInt(), grade);
        // State and AlarmsMask are the gauge's live status; a configured tank reads 0 for both.
        FillByName({{&t, &tank, ""}, {&F(kTableGrades), hasGrade ? &grade : nullptr, "Grade"}}, out,
                   {{"State", Value::I16(0)}, {"AlarmsMask", Value::I32(0)}});
        return QUENDRIL_OK;
    }

    // Each related row is read by the ID stored in the sale item and is nullptr when missing.
    // ProductGroupName is always empty text.
    int32_t GetSaleItemSummary(std::span<const Value> in, std::vector<Value>& out, const CallContext&) {
        Family& s = F(kTableSaleItems);
        std::vector<Value> item, product, pump, attendant, client;
        if (!ReadRow(s, in[0].AsInt(), item)) return QUENDRIL_NOT_FOUND;
        auto related = [&](int32_t table, const char* idField, std::vector<Value>& row) {
            return ReadRow(F(table), item[s.ColumnIndex(idField)].AsInt(), row) ? &row : nullptr;
        };
        const auto* p = related(kTableProducts, "ProductID", product);
        const auto* pu = related(kTablePumps, "PumpID", pump);
        const auto* a = related(kTableAttendants, "AttendantID", attendant);
        const auto* c = related(kTableCardClients, "CardClientID", client);
        FillByName({{&s, &item, ""},
                    {&F(kTableProducts), p, "Product"},
                    {&F(kTablePumps), pu, "Pump"},
                    {&F(kTableAttendants), a, "Attendant"},
                    {&F(kTableCardClients), c, "CardClient"}},
                   out, {{"ProductGroupName", Value::Text(u"")}});
        return QUENDRIL_OK;
    }

    // ---- grade prices ----

    int32_t GetGradePrice(std::span<const Value> in, std::vector<Value>& out, const CallContext&) {
        // The level range is checked before the grade, so a bad level is QUENDRIL_BAD_ARGUMENT
        // even for a missing grade.
        int64_t id = in[0].AsInt(), level = in[1].AsInt();
        if (level < 1 || level > kPriceLevels) return QUENDRIL_BAD_ARGUMENT;
        if (!Exists(F(kTableGrades), id)) return QUENDRIL_NOT_FOUND;
        sqlite3_stmt* s = Stmt("SELECT price FROM grade_price WHERE grade_id=? AND level=?");
        Reset r{s};
        sqlite3_bind_int64(s, 1, id);
        sqlite3_bind_int64(s, 2, level);
        // A level never set reads as price 0.
        out[0] = Value::F64(sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_double(s, 0) : 0.0);
        return QUENDRIL_OK;
    }

    int32_t SetGradePrice(std::span<const Value> in, std::vector<Value>&, const CallContext&) {
        int64_t id = in[0].AsInt(), level = in[1].AsInt();
        double price = in[2].AsDouble();
        // The price must be finite and not negative, checked before any transaction is opened.
        if (level < 1 || level > kPriceLevels || !std::isfinite(price) || price < 0) return QUENDRIL_BAD_ARGUMENT;
        return Write([&]() -> int32_t {
            if (!Exists(F(kTableGrades), id)) return QUENDRIL_NOT_FOUND;
            sqlite3_stmt* s = Stmt("INSERT OR REPLACE INTO grade_price(grade_id, level, price) VALUES(?,?,?)");
            Reset r{s};
            sqlite3_bind_int64(s, 1, id);
            sqlite3_bind_int64(s, 2, level);
            sqlite3_bind_double(s, 3, price);
            if (sqlite3_step(s) != SQLITE_DONE) return QUENDRIL_INTERNAL_ERROR;
            // The event names the grade, since prices belong to it.
            Changed(kTableGrades, static_cast<int32_t>(id));
            return QUENDRIL_OK;
        });
    }

    // ---- hoses of a pump ----

    int32_t GetPumpHosesCount(std::span<const Value> in, std::vector<Value>& out, const CallContext&) {
        // The pump must exist. A pump with no hoses counts 0.
        if (!Exists(F(kTablePumps), in[0].AsInt())) return QUENDRIL_NOT_FOUND;
        sqlite3_stmt* s = Stmt("SELECT count(*) FROM hose WHERE \"PumpID\"=?");
        sqlite3_bind_int64(s, 1, in[0].AsInt());
        out[0] = Value::I32(static_cast<int32_t>(ScalarInt(s, 0)));
        return QUENDRIL_OK;
    }

    // The pump's hose at a position from 1 to its hose count, in the order of the hoses' Numbers
    // (which may have gaps: hoses 1, 2 and 4 are at positions 1, 2 and 3).
    int32_t GetPumpHoseByNumber(std::span<const Value> in, std::vector<Value>& out, const CallContext&) {
        if (!Exists(F(kTablePumps), in[0].AsInt())) return QUENDRIL_NOT_FOUND;
        const int64_t position = in[1].AsInt();
        if (position < 1) return QUENDRIL_NOT_FOUND;
        // Position n is the nth hose in Number order, ties broken by ID. OFFSET is position minus
        // 1, and a position past the last hose gives QUENDRIL_NOT_FOUND.
        sqlite3_stmt* s = Stmt("SELECT id FROM hose WHERE \"PumpID\"=? ORDER BY \"Number\", id LIMIT 1 OFFSET ?");
        Reset r{s};
        sqlite3_bind_int64(s, 1, in[0].AsInt());
        sqlite3_bind_int64(s, 2, position - 1);
        return Lookup(s, out);
    }

    // ---- strapping tables ----

    struct Strap {
        // All zero by default: what a tank without strapping data reports.
        double stepSize = 0, diameter = 0, offset = 0, capacity = 0;
        int32_t alarms = 0;
        Value desc = Value::Text(u"");
    };

    // Returns false and leaves st untouched when the tank has no strapping row.
    bool ReadStrap(int64_t tank, Strap& st) {
        sqlite3_stmt* s = Stmt("SELECT \"StepSize\",\"Diameter\",\"Offset\",\"Capacity\",\"Alarms\",\"Desc\" FROM strap_table WHERE tank_id=?");
        Reset r{s};
        sqlite3_bind_int64(s, 1, tank);
        if (sqlite3_step(s) != SQLITE_ROW) return false;
        st.stepSize = sqlite3_column_double(s, 0);
        st.diameter = sqlite3_column_double(s, 1);
        st.offset = sqlite3_column_double(s, 2);
        st.capacity = sqlite3_column_double(s, 3);
        st.alarms = sqlite3_column_int(s, 4);
        st.desc = ColumnValue(s, 5, Type::kText);
        return true;
    }

    int32_t GetStrappingTableData(std::span<const Value> in, std::vector<Value>& out, const CallContext&) {
        if (!Exists(F(kTableTanks), in[0].AsInt())) return QUENDRIL_NOT_FOUND;
        Strap st;
        // A missing strapping row is not an error: the tank's table reads as the defaults.
        ReadStrap(in[0].AsInt(), st);
        // Outputs in order: StepSize, Diameter, Offset, Capacity, Alarms, Desc.
        out = {Value::F64(st.stepSize), Value::F64(st.diameter), Value::F64(st.offset),
               Value::F64(st.capacity), Value::I32(st.alarms), st.desc};
        return QUENDRIL_OK;
    }

    int32_t SetStrappingTableData(std::span<const Value> in, std::vector<Value>&, const CallContext&) {
        int64_t tank = in[0].AsInt();
        // StepSize, Diameter, Offset and Capacity must be finite and not negative.
        for (int k = 1; k <= 4; ++k)
            if (!std::isfinite(in[k].AsDouble()) || in[k].AsDouble() < 0) return QUENDRIL_BAD_ARGUMENT;
        return Write([&]() -> int32_t {
            if (!Exists(F(kTableTanks), tank)) return QUENDRIL_NOT_FOUND;
            // Positional values follow strap_table's column order: tank_id, the four reals,
            // Alarms, Desc.
            sqlite3_stmt* s = Stmt("INSERT OR REPLACE INTO strap_table VALUES(?,?,?,?,?,?,?)");
            Reset r{s};
            sqlite3_bind_int64(s, 1, tank);
            for (int k = 1; k <= 4; ++k) sqlite3_bind_double(s, k + 1, in[k].AsDouble());
            sqlite3_bind_int64(s, 6, in[5].AsInt());
            Bind(s, 7, in[6], Type::kText);
            if (sqlite3_step(s) != SQLITE_DONE) return QUENDRIL_INTERNAL_ERROR;
            Changed(kTableTanks, static_cast<int32_t>(tank));
            return QUENDRIL_OK;
        });
    }

    int32_t GetStrappingTableElement(std::span<const Value> in, std::vector<Value>& out, const CallContext&) {
        int64_t tank = in[0].AsInt(), element = in[1].AsInt();
        std::vector<Value> row;
        Family& t = F(kTableTanks);
        if (!ReadRow(t, tank, row)) return QUENDRIL_NOT_FOUND;
        // Checked after the tank exists, so a missing tank is QUENDRIL_NOT_FOUND whatever the
        // element.
        if (element < 0 || element >= kStrapElements) return QUENDRIL_BAD_ARGUMENT;
        Strap st;
        ReadStrap(tank, st);
        // Capacity and diameter from the strapping data win when positive; otherwise the tank's
        // own values are used.
        double capacity = st.capacity > 0 ? st.capacity : row[t.ColumnIndex("Capacity")].AsDouble();
        double diameter = st.diameter > 0 ? st.diameter : row[t.ColumnIndex("Diameter")].AsDouble();
        sqlite3_stmt* s = Stmt("SELECT \"Passes\",\"StartDelta\",\"CurDelta\" FROM strap_element WHERE tank_id=? AND element=?");
        Reset r{s};
        sqlite3_bind_int64(s, 1, tank);
        sqlite3_bind_int64(s, 2, element);
        int passes = 0;
        double startDelta = 0, curDelta = 0;
        if (sqlite3_step(s) == SQLITE_ROW) {
            passes = sqlite3_column_int(s, 0);
            startDelta = sqlite3_column_double(s, 1);
            curDelta = sqlite3_column_double(s, 2);
        }
        // For example, offset 10, step 5 and element 3 give height 25. The theoretical volume at
        // that height is reported plus each delta.
        double height = st.offset + static_cast<double>(element) * st.stepSize;
        double theo = CylinderVolume(capacity, diameter, height);
        // Passes is narrowed to 16 bits for its output.
        out = {Value::I16(static_cast<int16_t>(passes)), Value::F64(height), Value::F64(startDelta),
               Value::F64(curDelta), Value::F64(theo + startDelta), Value::F64(theo + curDelta)};
        return QUENDRIL_OK;
    }

    int32_t SetStrappingTableElement(std::span<const Value> in, std::vector<Value>&, const CallContext&) {
        int64_t tank = in[0].AsInt(), element = in[1].AsInt();
        if (element < 0 || element >= kStrapElements || in[2].AsInt() < 0) return QUENDRIL_BAD_ARGUMENT;
        if (!std::isfinite(in[3].AsDouble()) || !std::isfinite(in[4].AsDouble())) return QUENDRIL_BAD_ARGUMENT;
        return Write([&]() -> int32_t {
            if (!Exists(F(kTableTanks), tank)) return QUENDRIL_NOT_FOUND;
            sqlite3_stmt* s = Stmt("INSERT OR REPLACE INTO strap_element VALUES(?,?,?,?,?)");
            Reset r{s};
            sqlite3_bind_int64(s, 1, tank);
            sqlite3_bind_int64(s, 2, element);
            sqlite3_bind_int64(s, 3, in[2].AsInt());
            sqlite3_bind_double(s, 4, in[3].AsDouble());
            sqlite3_bind_double(s, 5, in[4].AsDouble());
            if (sqlite3_step(s) != SQLITE_DONE) return QUENDRIL_INTERNAL_ERROR;
            Changed(kTableTanks, static_cast<int32_t>(tank));
            return QUENDRIL_OK;
        });
    }

    // ---- cards ----

    // A tag is looked up among the card clients first (tag type 1, the client's card type),
    // then among the attendants (tag type 2, card type 0).
    int32_t LookupTag(const Value& tag, int16_t& cardType, int16_t& tagType, std::vector<Value>& row, Family*& f) {
        if (tag.IsNull() || tag.text.empty()) return QUENDRIL_BAD_ARGUMENT;
        for (int32_t table : {kTableCardClients, kTableAttendants}) {
            f = &F(table);
            sqlite3_stmt* s = Stmt("SELECT id FROM " + std::string(f->def->table) + " WHERE \"Tag\"=? ORDER BY id LIMIT 1");
            Reset r{s};
            Bind(s, 1, tag, Type::kText);
            if (sqlite3_step(s) != SQLITE_ROW) continue;
            int64_t id = sqlite3_column_int64(s, 0);
            if (!ReadRow(*f, id, row)) continue;
            row.push_back(Value::I32(static_cast<int32_t>(id)));
            tagType = table == kTableCardClients ? 1 : 2;
            // Attendants always report card type 0.
            cardType = table == kTableCardClients ? static_cast<int16_t>(row[f->cardTypeCol].AsInt()) : 0;
            return QUENDRIL_OK;
        }
        return QUENDRIL_NOT_FOUND;
    }

    int32_t GetCardType(std::span<const Value> in, std::vector<Value>& out, const CallContext&) {
        int16_t cardType = 0, tagType = 0;
        std::vector<Value> row;
        Family* f = nullptr;
        if (int32_t rc = LookupTag(in[0], cardType, tagType, row, f)) return rc;
        // Outputs: tag type, ID, Name, Number.
        out = {Value::I16(tagType), row.back(), row[f->nameCol], row[f->numberCol]};
        return QUENDRIL_OK;
    }

    int32_t FindCard(std::span<const Value> in, std::vector<Value>& out, const CallContext&) {
        int16_t cardType = 0, tagType = 0;
        std::vector<Value> row;
        Family* f = nullptr;
        if (int32_t rc = LookupTag(in[0], cardType, tagType, row, f)) return rc;
        // Outputs: card type, tag type, ID, Name, Number.
        out = {Value::I16(cardType), Value::I16(tagType), row.back(), row[f->nameCol], row[f->numberCol]};
        return QUENDRIL_OK;
    }

    // ---- price signs ----

    int32_t GetPriceSignElement(std::span<const Value> in, std::vector<Value>& out, const CallContext&) {
        int64_t element = in[0].AsInt();
        if (element < 1 || element > kPriceSignElements) return QUENDRIL_BAD_ARGUMENT;
        sqlite3_stmt* s = Stmt("SELECT \"ElementType\",\"LinkID\",\"Decimals\",\"Price\",\"State\",\"OnTime\",\"OffTime\" FROM price_sign WHERE element=?");
        Reset r{s};
        sqlite3_bind_int64(s, 1, element);
        if (sqlite3_step(s) != SQLITE_ROW) {
            // An element never configured shows nothing and links to nothing.
            out = {Value::I16(0), Value::I32(-1), Value::I16(0), Value::F64(0), Value::I16(0), Value::I16(0), Value::I16(0)};
            return QUENDRIL_OK;
        }
        out = {Value::I16(static_cast<int16_t>(sqlite3_column_int(s, 0))), Value::I32(sqlite3_column_int(s, 1)),
               Value::I16(static_cast<int16_t>(sqlite3_column_int(s, 2))), Value::F64(sqlite3_column_double(s, 3)),
               Value::I16(static_cast<int16_t>(sqlite3_column_int(s, 4))), Value::I16(static_cast<int16_t>(sqlite3_column_int(s, 5))),
               Value::I16(static_cast<int16_t>(sqlite3_column_int(s, 6)))};
        return QUENDRIL_OK;
    }

    int32_t SetPriceSignElement(std::span<const Value> in, std::vector<Value>&, const CallContext&) {
        int64_t element = in[0].AsInt();
        if (element < 1 || element > kPriceSignElements) return QUENDRIL_BAD_ARGUMENT;
        int64_t decimals = in[3].AsInt();
        // Decimals must be 0..4 and the price finite. The other fields are stored as given.
        if (decimals < 0 || decimals > 4 || !std::isfinite(in[4].AsDouble())) return QUENDRIL_BAD_ARGUMENT;
        return Write([&]() -> int32_t {
            sqlite3_stmt* s = Stmt("INSERT OR REPLACE INTO price_sign VALUES(?,?,?,?,?,?,?,?)");
            Reset r{s};
            sqlite3_bind_int64(s, 1, element);
            // Inputs 1..7 fill the columns in price_sign order. Only the Price, at input 4, binds
            // as a real.
            for (int k = 1; k <= 7; ++k) Bind(s, k + 1, in[k], k == 4 ? Type::kF64 : Type::kI32);
            if (sqlite3_step(s) != SQLITE_DONE) return QUENDRIL_INTERNAL_ERROR;
            Changed(kTablePriceSigns, static_cast<int32_t>(element));
            return QUENDRIL_OK;
        });
    }

    // ---- network, clock, settings ----

    int32_t GetTCPIPConfig(std::span<const Value>, std::vector<Value>& out, const CallContext&) {
        // The table holds at most one row, with id 1, enforced by its CHECK constraint.
        sqlite3_stmt* s = Stmt("SELECT \"IPAddress\",\"NetMask\",\"Gateway\",\"DNSServer\",\"DHCP\",\"NetworkName\" FROM network WHERE id=1");
        Reset r{s};
        if (sqlite3_step(s) != SQLITE_ROW) {
            // The values reported before any SetTCPIPConfig.
            out = {Value::Text(u"192.168.0.50"), Value::Text(u"255.255.255.0"), Value::Text(u"192.168.0.1"),
                   Value::Text(u"192.168.0.1"), Value::I16(0), Value::Text(u"WYRLAN")};
            return QUENDRIL_OK;
        }
        out = {ColumnValue(s, 0, Type::kText), ColumnValue(s, 1, Type::kText), ColumnValue(s, 2, Type::kText),
               ColumnValue(s, 3, Type::kText), ColumnValue(s, 4, Type::kI16), ColumnValue(s, 5, Type::kText)};
        return QUENDRIL_OK;
    }

    int32_t SetTCPIPConfig(std::span<const Value> in, std::vector<Value>&, const CallContext&) {
        bool dhcp = in[4].AsInt() != 0;
        for (int k = 0; k < 4; ++k) {
            std::u16string a = in[k].AsText();
            // With DHCP off, an empty IP address or mask is refused, while an empty gateway or DNS
            // is accepted. Any nonempty address must be a dotted quad, so "192.168.1" is refused.
            bool optional = k >= 2 || dhcp;  // gateway and DNS may be empty; with DHCP all may
            if (a.empty() ? !optional : !IsDottedQuad(a)) return QUENDRIL_BAD_ARGUMENT;
        }
        return Write([&]() -> int32_t {
            sqlite3_stmt* s = Stmt("INSERT OR REPLACE INTO network VALUES(1,?,?,?,?,?,?)");
            Reset r{s};
            // Inputs 0..3 and 5 are text, and input 4 is the DHCP flag.
            for (int k = 0; k < 6; ++k) Bind(s, k + 1, in[k], k == 4 ? Type::kI16 : Type::kText);
            if (sqlite3_step(s) != SQLITE_DONE) return QUENDRIL_INTERNAL_ERROR;
            // Row 0 in the event: the network settings are a single record.
            Changed(kTableNetwork, 0);
            return QUENDRIL_OK;
        });
    }

    int32_t GetDateTime(std::span<const Value>, std::vector<Value>& out, const CallContext&) {
        // The controller's time: host time of this call plus the stored offset.
        out[0] = Value::Date(Now());
        return QUENDRIL_OK;
    }

    // The controller's clock is kept as an offset from the host's clock, which is never set.
    int32_t SetDateTime(std::span<const Value> in, std::vector<Value>&, const CallContext&) {
        double d = in[0].AsDouble();
        // Only positive finite dates up to the limit are accepted.
        if (!std::isfinite(d) || d <= 0 || d > 2958465.0) return QUENDRIL_BAD_ARGUMENT;  // 9999-12-31
        // Only the difference is stored. If the host reads 45000.0 and 45001.5 is set, the offset
        // is 1.5, and every later Now() adds it to the host time.
        double offset = d - callHostNow_;
        return Write([&]() -> int32_t {
            sqlite3_stmt* s = Stmt("INSERT OR REPLACE INTO meta(key, value) VALUES('clock_offset', ?)");
            Reset r{s};
            sqlite3_bind_double(s, 1, offset);
            if (sqlite3_step(s) != SQLITE_DONE) return QUENDRIL_INTERNAL_ERROR;
            // The new offset is held until Release, so it applies only if the write is kept.
            pendingClock_ = true;
            pendingClockOffset_ = offset;
            Changed(kTableClock, 0);
            return QUENDRIL_OK;
        });
    }

    // GetIniValue(Section, Key) and GetIniValueEx(FileName, Section, Key): the server's own
    // settings, kept in the database; a key never written reads as the empty text.
    int32_t GetIniValue(std::span<const Value> in, std::vector<Value>& out, const CallContext&) {
        // Three inputs means the Ex form, whose first input is the file name. The short form uses
        // the empty file name.
        size_t base = in.size() == 3 ? 1 : 0;
        std::u16string file = base ? in[0].AsText() : u"";
        if (in[base].AsText().empty() || in[base + 1].AsText().empty()) return QUENDRIL_BAD_ARGUMENT;
        sqlite3_stmt* s = Stmt("SELECT value FROM setting WHERE file=? AND section=? AND key=?");
        Reset r{s};
        Bind(s, 1, Value::Text(file), Type::kText);
        Bind(s, 2, in[base], Type::kText);
        Bind(s, 3, in[base + 1], Type::kText);
        out[0] = sqlite3_step(s) == SQLITE_ROW ? ColumnValue(s, 0, Type::kText) : Value::Text(u"");
        // A stored NULL also reads as empty text.
        if (out[0].IsNull()) out[0] = Value::Text(u"");
        return QUENDRIL_OK;
    }

    // A null value removes the key.
    int32_t SetIniValue(std::span<const Value> in, std::vector<Value>&, const CallContext&) {
        // Four inputs means the Ex form with a file name first.
        size_t base = in.size() == 4 ? 1 : 0;
        std::u16string file = base ? in[0].AsText() : u"";
        if (in[base].AsText().empty() || in[base + 1].AsText().empty()) return QUENDRIL_BAD_ARGUMENT;
        const Value& value = in[base + 2];
        return Write([&]() -> int32_t {
            // Delete and insert share their first three placeholders, so one set of binds serves
            // both.
            sqlite3_stmt* s = Stmt(value.IsNull() ? "DELETE FROM setting WHERE file=? AND section=? AND key=?"
                                                  : "INSERT OR REPLACE INTO setting VALUES(?,?,?,?)");
            Reset r{s};
            Bind(s, 1, Value::Text(file), Type::kText);
            Bind(s, 2, in[base], Type::kText);
            Bind(s, 3, in[base + 1], Type::kText);
            if (!value.IsNull()) Bind(s, 4, value, Type::kText);
            if (sqlite3_step(s) != SQLITE_DONE) return QUENDRIL_INTERNAL_ERROR;
            Changed(kTableSettings, 0);
            return QUENDRIL_OK;
        });
    }

    // ---- hardware details derived from the stored serial numbers ----

    int32_t GetSerialNo(std::span<const Value> in, std::vector<Value>& out, const CallContext&) {
        std::vector<Value> port;
        Family& p = F(kTablePorts);
        // The port must exist; its serial number is reported as stored, even when empty.
        if (!ReadRow(p, in[0].AsInt(), port)) return QUENDRIL_NOT_FOUND;
        out[0] = port[p.ColumnIndex("SerialNo")];
        return QUENDRIL_OK;
    }

    // ZBID 0 or below: the port's own device; else the ZigBee device on that port. A device
    // without a serial number does not answer (QUENDRIL_NOT_FOUND).
    int32_t GetDeviceDetails(std::span<const Value> in, std::vector<Value>& out, const CallContext&) {
        std::vector<Value> port, zb;
        Family& p = F(kTablePorts);
        Family& z = F(kTableZigBee);
        if (!ReadRow(p, in[0].AsInt(), port)) return QUENDRIL_NOT_FOUND;
        std::u16string serial;
        if (in[1].AsInt() > 0) {
            // The ZigBee device must exist and belong to the given port.
            if (!ReadRow(z, in[1].AsInt(), zb) || zb[z.ColumnIndex("PortID")].AsInt() != in[0].AsInt())
                return QUENDRIL_NOT_FOUND;
            serial = zb[z.ColumnIndex("SerialNumber")].AsText();
        } else {
            serial = port[p.ColumnIndex("SerialNo")].AsText();
        }
        // No serial number means nothing to derive from, so the device is reported absent.
        if (serial.empty()) return QUENDRIL_NOT_FOUND;
        uint64_t h = Hash(serial, 1);
        char boot[32], firmware[32];
        // Boot reads 1.x.y with x 0..3 and y 0..9. Firmware reads 4.a.b with a 0..7 and b 0..99.
        // All come from one salt-1 hash, so a serial always reports the same versions.
        std::snprintf(boot, sizeof boot, "1.%u.%u", static_cast<unsigned>(h % 4), static_cast<unsigned>((h >> 8) % 10));
        std::snprintf(firmware, sizeof firmware, "4.%u.%u", static_cast<unsigned>((h >> 16) % 8),
                      static_cast<unsigned>((h >> 24) % 100));
        out = {Value::Text(serial), Value::Text(Widen(boot)), Value::Text(Widen(firmware))};
        return QUENDRIL_OK;
    }

    // A ZigBee coordinator port reports its network (PAN ID, channel mask in bits 11..26, link
    // keys) derived from its serial number, or the PAN set by SetZBCoordPan; any other port
    // reports zeros.
    int32_t GetZB2GConfig(std::span<const Value> in, std::vector<Value>& out, const CallContext&) {
        std::vector<Value> port;
        Family& p = F(kTablePorts);
        if (!ReadRow(p, in[0].AsInt(), port)) return QUENDRIL_NOT_FOUND;
        if (port[p.ColumnIndex("DeviceType")].AsInt() != kPortZigBeeCoordinator) {
            out = {Value::I64(0), Value::I32(0), Value::I64(0), Value::I64(0)};
            return QUENDRIL_OK;
        }
        std::u16string serial = port[p.ColumnIndex("SerialNo")].AsText();
        uint64_t h = Hash(serial, 2);
        int64_t pan = port[p.ColumnIndex("PanID")].AsInt();
        // A negative PanID, as the port default -1 is, means none was set. A PAN is then derived
        // in the range 0x1000..0xEFFF.
        if (pan < 0) pan = static_cast<int64_t>(0x1000 + h % 0xE000);
        // Three bits, each from 11..26. They may coincide, so one to three channels are set.
        uint32_t channels = (1u << (11 + h % 16)) | (1u << (11 + (h >> 4) % 16)) | (1u << (11 + (h >> 8) % 16));
        // The two later outputs are further hashes of the serial with salts 3 and 4.
        out = {Value::I64(pan), Value::I32(static_cast<int32_t>(channels)), Value::I64(static_cast<int64_t>(Hash(serial, 3))),
               Value::I64(static_cast<int64_t>(Hash(serial, 4)))};
        return QUENDRIL_OK;
    }

    int32_t SetZBCoordPan(std::span<const Value> in, std::vector<Value>&, const CallContext&) {
        int64_t pan = in[1].AsInt();
        // Refused outside 0..0xFFFF before any write. Once stored, GetZB2GConfig reports it
        // instead of the derived PAN.
        if (pan < 0 || pan > 0xFFFF) return QUENDRIL_BAD_ARGUMENT;
        return Modify(kTablePorts, in[0].AsInt(), [&](Family& f, std::vector<Value>& row) -> int32_t {
            // Only coordinator ports take a PAN. Others get QUENDRIL_WRONG_STATE and the write is
            // undone.
            if (row[f.ColumnIndex("DeviceType")].AsInt() != kPortZigBeeCoordinator) return QUENDRIL_WRONG_STATE;
            row[f.ColumnIndex("PanID")] = Value::I64(pan);
            return QUENDRIL_OK;
        });
    }

    // ---- state changes of log events and sale items ----

    template <class Fn>
    int32_t Modify(int32_t table, int64_t id, Fn&& fn) {
        // One read-modify-write inside a single write. The object must exist, and a nonzero return
        // from fn keeps the row unchanged.
        Family& f = F(table);
        return Write([&]() -> int32_t {
            std::vector<Value> row;
            if (!ReadRow(f, id, row)) return QUENDRIL_NOT_FOUND;
            if (int32_t rc = fn(f, row)) return rc;
            return WriteRow(f, id, row, false) ? QUENDRIL_OK : QUENDRIL_INTERNAL_ERROR;
        });
    }

    int32_t ClearLogEvent(std::span<const Value> in, std::vector<Value>&, const CallContext&) {
        return Modify(kTableLogEvents, in[0].AsInt(), [&](Family& f, std::vector<Value>& row) {
            // The clearing client comes from the input, and the time from Now().
            row[f.ColumnIndex("ClearedBy")] = Value::I32(static_cast<int32_t>(in[1].AsInt()));
            row[f.ColumnIndex("ClearedDT")] = Value::Date(Now());
            return QUENDRIL_OK;
        });
    }

    int32_t AckLogEvent(std::span<const Value> in, std::vector<Value>&, const CallContext&) {
        return Modify(kTableLogEvents, in[0].AsInt(), [&](Family& f, std::vector<Value>& row) {
            // Only AckedBy changes, with no time stamped.
            row[f.ColumnIndex("AckedBy")] = Value::I32(static_cast<int32_t>(in[1].AsInt()));
            return QUENDRIL_OK;
        });
    }

    int32_t SaleItemState(int64_t id, const CallContext& ctx, bool lock, bool unlock, bool clear) {
        return Modify(kTableSaleItems, id, [&](Family& f, std::vector<Value>& row) -> int32_t {
            Value& lockedBy = row[f.ColumnIndex("LockedBy")];
            // A lock held by another client blocks every change, even unlock and clear. With item
            // locked by client 7, client 3 unlocking gets QUENDRIL_LOCKED_BY_OTHER, and client 7
            // unlocking sets LockedBy to 0.
            if (lockedBy.AsInt() != 0 && lockedBy.AsInt() != ctx.clientId) return QUENDRIL_LOCKED_BY_OTHER;
            // Locking an unlocked item, or one the caller already holds, records the caller.
            if (lock) lockedBy = Value::I32(ctx.clientId);
            if (unlock) lockedBy = Value::I32(0);
            if (clear) {
                // Clearing records the calling client and the controller's time.
                row[f.ColumnIndex("ClearedBy")] = Value::I32(ctx.clientId);
                row[f.ColumnIndex("ClearedDT")] = Value::Date(Now());
            }
            return QUENDRIL_OK;
        });
    }

    int32_t SaleItemLock(std::span<const Value> in, std::vector<Value>&, const CallContext& c) { return SaleItemState(in[0].AsInt(), c, true, false, false); }
    int32_t SaleItemUnlock(std::span<const Value> in, std::vector<Value>&, const CallContext& c) { return SaleItemState(in[0].AsInt(), c, false, true, false); }
    int32_t SaleItemClear(std::span<const Value> in, std::vector<Value>&, const CallContext& c) { return SaleItemState(in[0].AsInt(), c, false, false, true); }
    int32_t SaleItemLockAndClear(std::span<const Value> in, std::vector<Value>&, const CallContext& c) { return SaleItemState(in[0].AsInt(), c, true, false, true); }

    int32_t SaleItemFlag(int64_t id, const char* column) {
        return Modify(kTableSaleItems, id, [&](Family& f, std::vector<Value>& row) {
            // Sets the named flag to 1; it is never reset here.
            row[f.ColumnIndex(column)] = Value::I16(1);
            return QUENDRIL_OK;
        });
    }
    int32_t SaleItemAckDBLog(std::span<const Value> in, std::vector<Value>&, const CallContext&) { return SaleItemFlag(in[0].AsInt(), "LoggedDB"); }
    int32_t SaleItemAckVolLog(std::span<const Value> in, std::vector<Value>&, const CallContext&) { return SaleItemFlag(in[0].AsInt(), "LoggedVolumetric"); }

    // ---- live records of the forecourt ----

    bool CreateLiveSchema(std::string* error) {
        // Live records live in one table keyed by kind and ID, with each record's fields as one
        // encoded blob.
        if (Exec(
                "CREATE TABLE IF NOT EXISTS live_record(kind INTEGER NOT NULL, id INTEGER NOT NULL,"
                " data BLOB NOT NULL, PRIMARY KEY(kind, id)) WITHOUT ROWID"))
            return true;
        *error = std::string("cannot create the live records: ") + sqlite3_errmsg(db_);
        return false;
    }

    // Writes the records of one PutLive (`flat` as the journal holds it) as one write; no
    // DBTriggerEvent: they are not configuration.
    int32_t PutLiveFlat(std::span<const Value> flat) {
        std::vector<LiveRecord> records;
        if (!UnflattenLive(flat, records) || records.empty()) return QUENDRIL_BAD_ARGUMENT;
        // Not reached through Call, so it fills the fields the journal record needs. During replay
        // Replay has already set them.
        if (!replaying_) {
            callHostNow_ = options_.hostNow();
            // This name marks the record so Replay sends it back here instead of to a function.
            callName_ = kLiveJournalName;
            callIn_ = flat;
            callClient_ = 0;
        }
        return Write([&]() -> int32_t {
            for (const LiveRecord& r : records) {
                sqlite3_stmt* s = Stmt(
                    r.remove ? "DELETE FROM live_record WHERE kind=? AND id=?"
                             : "INSERT OR REPLACE INTO live_record(kind, id, data) VALUES(?,?,?)");
                if (!s) return QUENDRIL_INTERNAL_ERROR;
                Reset reset{s};
                sqlite3_bind_int(s, 1, r.kind);
                sqlite3_bind_int(s, 2, r.id);
                std::string data;
                if (!r.remove) {
                    // data outlives the step, which SQLITE_STATIC requires, since SQLite does not
                    // copy the blob.
                    data = EncodeLiveValues(r.fields);
                    sqlite3_bind_blob(s, 3, data.data(), static_cast<int>(data.size()),
                                      SQLITE_STATIC);
                }
                if (sqlite3_step(s) != SQLITE_DONE) return QUENDRIL_INTERNAL_ERROR;
            }
            return QUENDRIL_OK;
        });
    }
};

// ---- Store -------------------------------------------------------------------------------------

Store::Store(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Store::~Store() = default;

std::unique_ptr<Store> Store::Open(const std::string& path, std::string* error, StoreOptions options) {
    std::string ignored;
    // A null error pointer is replaced by a local, so every failure path can write a message.
    if (!error) error = &ignored;
    auto impl = std::make_unique<Impl>();
    impl->options_ = std::move(options);
    if (!impl->options_.hostNow) impl->options_.hostNow = HostNowDefault;
    if (!impl->options_.report) {
        impl->options_.report = [](const std::string& line) { std::fprintf(stderr, "store: %s\n", line.c_str()); };
    }
    // Only a file this Open creates may start empty; an existing one must be a whole store.
    struct stat existing {};
    // Set only when stat fails with ENOENT. Any other stat error treats the path as an existing
    // file.
    impl->created_ = ::stat(path.c_str(), &existing) != 0 && errno == ENOENT;
    if (sqlite3_open_v2(path.c_str(), &impl->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        *error = "cannot open " + path + ": " + (impl->db_ ? sqlite3_errmsg(impl->db_) : "out of memory");
        return nullptr;
    }
    // Waits up to 5000 ms for a busy database before a call fails.
    sqlite3_busy_timeout(impl->db_, 5000);
    // WAL with synchronous=NORMAL: a batch commit is in the WAL file (the kernel's page cache)
    // when COMMIT returns, and the WAL is synced only at checkpoints; the writes of the batch were
    // in the redo journal (also page cache) before each was answered. Killing the server process,
    // even with SIGKILL, loses nothing that was answered 0: the kernel still writes those pages
    // and the next open replays the WAL and then the journal. Only an OS crash or power loss can
    // drop the last writes (never corrupt the file), which a controller's configuration
    // tolerates, at ~14x the commit rate of synchronous=FULL (about 55,000 against 4,000/s here).
    //
    // The server is the file's only user: an exclusive lock taken at the first access and held
    // until close spares every transaction its file-lock calls and the WAL its shared-memory
    // index (a second server on the same file cannot open it instead of sharing it).
    if (!impl->Exec("PRAGMA locking_mode=EXCLUSIVE")) {
        *error = std::string("cannot lock ") + path + ": " + sqlite3_errmsg(impl->db_);
        return nullptr;
    }
    if (!impl->created_) {
        std::string note;
        if (!CheckExistingFile(impl->db_, path, impl->options_.checkTime, *error, note)) return nullptr;
        if (!note.empty()) impl->options_.report(note);
    }
    if (!impl->Exec("PRAGMA journal_mode=WAL") ||
        !impl->Exec("PRAGMA synchronous=NORMAL") ||
        // Room for a whole batch of writes: a batch that outgrows the page cache spills pages
        // into the WAL one write at a time.
        !impl->Exec("PRAGMA cache_size=-65536") ||
        // The savepoint of each write journals the pages it changes: in memory, not a temp file.
        !impl->Exec("PRAGMA temp_store=MEMORY") ||
        !impl->Exec("PRAGMA foreign_keys=OFF")) {
        *error = std::string("cannot set up ") + path + ": " + sqlite3_errmsg(impl->db_);
        return nullptr;
    }
    // BuildFamilies must run first: CreateSchema creates tables from the columns it builds.
    if (!impl->BuildFamilies(error) || !impl->CreateSchema(error)) return nullptr;
    if (!impl->CreateLiveSchema(error)) return nullptr;
    // Statements are prepared after the schema exists, since preparing against missing tables or
    // columns fails.
    if (!impl->PrepareFamilies()) {
        *error = std::string("cannot prepare statements: ") + sqlite3_errmsg(impl->db_);
        return nullptr;
    }
    impl->BuildPlans();
    // The saved controller offset, if any. Otherwise it stays 0 and the controller reads host
    // time.
    sqlite3_stmt* s = impl->Stmt("SELECT value FROM meta WHERE key='clock_offset'");
    if (s) {
        Reset r{s};
        if (sqlite3_step(s) == SQLITE_ROW) impl->clockOffset_ = sqlite3_column_double(s, 0);
    }
    if (!impl->journal_.Open(path + "-redo", error)) return nullptr;
    // The last sequence the file holds, or 0 for a new file. Replay skips journal records up to
    // it.
    impl->sequence_ = static_cast<uint64_t>(
        Impl::ScalarInt(impl->Stmt("SELECT value FROM meta WHERE key='journal_sequence'"), 0));
    std::unique_ptr<Store> store(new Store(std::move(impl)));
    // Replay runs through the Store, since it replays calls through Call.
    if (!store->Replay(path + "-redo", error)) return nullptr;
    return store;
}

// Writes the journal holds that the file does not (the server stopped before their batch was
// committed), in their order, with the host time and client they first had. Damage in the journal
// costs the writes it hit, which are named; the records after it are replayed all the same.
bool Store::Replay(const std::string& journalPath, std::string* error) {
    Impl& impl = *impl_;
    const JournalContents contents = impl.journal_.Read(impl.sequence_);
    const JournalLoss loss = AssessLoss(contents, impl.sequence_);
    // Unexplained loss stops the open unless the options accept it. The journal is left untouched
    // for inspection.
    if ((loss.unknown || loss.inconsistent) && !impl.options_.acceptJournalLoss) {
        *error = "";
        for (const std::string& line : loss.lines) *error += line + "; ";
        *error += "answered writes are missing in a way that cannot be accounted for, so the server does not "
                  "start. The journal " + journalPath + " is kept as it is; start with --accept-journal-loss to "
                  "replay its intact records and go on without the rest";
        return false;
    }
    if (!contents.damage.empty() || loss.inconsistent) {
        char stamp[32];
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        // The copy of a damaged journal is named with the local time, so repeated damage does not
        // overwrite earlier copies.
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", localtime_r(&now, &local));
        std::string copy = journalPath + ".damaged-" + stamp;
        std::string why;
        if (!impl.journal_.SaveCopy(copy, &why)) copy = "not kept (" + why + ")";
        for (const std::string& line : loss.lines) impl.options_.report(line);
        impl.options_.report("redo journal: " + std::to_string(contents.records.size()) +
                             " intact records are replayed; the damaged journal is kept as " + copy);
    }
    int replayed = 0;
    for (const RedoRecord& r : contents.records) {
        // Records at or below the file's sequence are already committed and are skipped.
        if (r.sequence <= impl.sequence_) continue;  // committed before the journal was emptied
        // Live records are the store's own write; everything else is a function of the table.
        const bool live = r.function == kLiveJournalName;
        const FunctionInfo* f = live ? nullptr : api::FindFunction(r.function);
        if (!live && f == nullptr) {
            *error = "the journal names an unknown function " + r.function;
            return false;
        }
        // replaying_ is set for the call alone: no journal append, no events, no batch commit, and
        // the record's host time is kept.
        impl.replaying_ = true;
        impl.callHostNow_ = r.hostNow;
        std::vector<Value> out;
        // The record's client ID is passed, so lock checks behave as they did the first time.
        int32_t rc = live ? impl.PutLiveFlat(r.in) : Call(f->id, r.in, out, CallContext{r.clientId});
        impl.replaying_ = false;
        // A replayed write that fails is reported and skipped. The sequence still moves past it.
        if (rc != QUENDRIL_OK) {
            impl.options_.report("replay of " + r.function + " (sequence " + std::to_string(r.sequence) + ") gave " +
                                 std::to_string(rc));
        }
        impl.sequence_ = r.sequence;
        ++replayed;
    }
    // All replayed writes commit as one batch, which also empties the journal.
    if (replayed > 0 && !impl.CommitBatch()) {
        *error = "cannot commit the journal's writes";
        return false;
    }
    // With nothing replayed there is no batch to commit, so the journal is emptied directly.
    if (replayed == 0 && !impl.journal_.Truncate()) {
        *error = "cannot empty the journal";
        return false;
    }
    return true;
}

bool Store::Handles(FunctionId id) const {
    size_t i = static_cast<size_t>(id);
    // IDs beyond the table count as unhandled.
    return i < impl_->plans_.size() && impl_->plans_[i].op != Op::kNone;
}

int32_t Store::Call(FunctionId id, std::span<const Value> in, std::vector<Value>& out, const CallContext& context) {
    size_t i = static_cast<size_t>(id);
    if (i >= impl_->plans_.size()) return QUENDRIL_NOT_SUPPORTED;
    Plan& p = impl_->plans_[i];
    // Outputs are sized and zeroed first, so even an unsupported or refused call returns one value
    // per output.
    out.clear();
    for (Type t : p.outTypes) out.push_back(Value::Zero(t));
    if (p.op == Op::kNone) return QUENDRIL_NOT_SUPPORTED;
    size_t ins = 0;
    for (const ParamInfo& pi : api::ParamsOf(*p.info))
        if (pi.dir == Dir::kIn) ++ins;
    // The input count must equal the function's input parameters, which handlers rely on when
    // indexing in.
    if (in.size() != ins) return QUENDRIL_BAD_ARGUMENT;
    impl_->current_ = &p;
    // Replay sets the host time itself, so replayed calls keep the time they first had.
    if (!impl_->replaying_) impl_->callHostNow_ = impl_->options_.hostNow();
    // The name, inputs and client become the journal record if this call writes.
    impl_->callName_ = p.info->name;
    impl_->callIn_ = in;
    impl_->callClient_ = context.clientId;
    int32_t rc = impl_->Run(p, in, out, context);
    if (rc != QUENDRIL_OK) {
        // On failure the outputs are zeroed again, so nothing half-filled by the handler is
        // returned.
        out.clear();
        for (Type t : p.outTypes) out.push_back(Value::Zero(t));
    }
    return rc;
}

// Commits the open batch, emptying the journal on success; with no batch open it returns true.
bool Store::Flush() { return impl_->CommitBatch(); }

void Store::SetChangeCallback(ChangeCallback callback) { impl_->callback_ = std::move(callback); }

int64_t Store::CountOf(int32_t tableId) {
    // -1 for a table ID out of range or without a family. Counting loads the family's ID list if
    // needed.
    if (tableId < 0 || tableId >= static_cast<int32_t>(impl_->families_.size()) || !impl_->families_[tableId].def)
        return -1;
    return static_cast<int64_t>(impl_->Ids(impl_->families_[tableId]).size());
}

bool Store::Created() const { return impl_->created_; }

bool Store::IsEmpty() {
    // Only ports, grades, tanks, pumps and card clients decide emptiness.
    for (int32_t t : {kTablePorts, kTableGrades, kTableTanks, kTablePumps, kTableCardClients})
        if (CountOf(t) > 0) return false;
    return true;
}

int32_t Store::PutLive(std::span<const LiveRecord> records) {
    std::vector<Value> flat = FlattenLive(records);
    // An empty list, or one whose flattened form exceeds UINT16_MAX values, is refused before
    // anything is written.
    if (records.empty() || flat.size() > UINT16_MAX) return QUENDRIL_BAD_ARGUMENT;
    return impl_->PutLiveFlat(flat);
}

// Records come back in ID order, and any whose blob cannot be decoded is skipped.
std::vector<Store::LiveRecord> Store::LoadLive(int32_t kind) {
    std::vector<LiveRecord> records;
    sqlite3_stmt* s = impl_->Stmt("SELECT id, data FROM live_record WHERE kind=? ORDER BY id");
    if (!s) return records;
    Reset r{s};
    sqlite3_bind_int(s, 1, kind);
    while (sqlite3_step(s) == SQLITE_ROW) {
        LiveRecord rec;
        rec.kind = kind;
        rec.id = sqlite3_column_int(s, 0);
        if (!DecodeLiveValues(sqlite3_column_blob(s, 1),
                              static_cast<size_t>(sqlite3_column_bytes(s, 1)), rec.fields))
            continue;
        records.push_back(std::move(rec));
    }
    return records;
}

int32_t CallWith(Store& store, FunctionId id, std::initializer_list<Value> in, std::vector<Value>& out) {
    // Uses the default call context and passes the braced inputs as a span.
    return store.Call(id, std::span<const Value>(in.begin(), in.size()), out);
}

}  // namespace wyrlan::store
