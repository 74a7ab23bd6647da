// varnel_gen: writes the component's table-made declarations into its header templates.
//
//   varnel_gen <template> <output>
//
// Copies <template> to <output>, replacing these markers from the Quendril function table
// (quendril/api/functions.api through its generated descriptors):
//   @METHODS@              one line "    <ret> <Method>(<params>);" per function marked `method`
//                          (the logons and the logoff excepted: their methods take other
//                          arguments and are declared by hand)
//   @METHOD_DEFINITIONS@   the matching definitions, each handing its arguments to
//                          Varnel::detail::Wrap (controls/component/Marshal.h)
//   @SIGNALS@              one signal per event record, fields as parameters
//   @DELEGATES@            one std::function delegate type per event record
//   @FIELDS <Record> <n>@  (inside a line) the record's fields from the n-th on, as parameters
//                          (@FIELDS <Record> <n> unused@: each marked [[maybe_unused]];
//                          -<Field> after n leaves that field out: @FIELDS R 2 -PumpName@)
//   @ARGS <Record> <n>@    (inside a line) the same fields' names, as arguments (also with -<Field>)
//   @OPERATION <Function>[:<Name>] [pump=<Param>]@
//                          (inside a line) a widget's operation on its own pump or tank:
//                          "int32_t <Name>(<params>)", the component method's parameters without
//                          the one that names the widget's object (default: the first, ID)
//   @OPERATION_DEFINITION <Class> <Function>[:<Name>] [pump=<Param>]@
//                          its definition: -21 (kNoComponent) without a bound component
//                          (_Quendril), else the component method with _ID in that parameter
// Host types: i16 int16_t, i32 int32_t, i64 int64_t, f64 double, text QString, date QDateTime;
// inputs by value (texts and dates by const reference), outputs by reference.
// Exit status 0 on success, 1 on a bad argument, an unknown record or an unreadable file.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "quendril/api/api_table.h"

namespace {

using namespace quendril::api;

std::string HostType(const ParamInfo& p) {
    const bool out = p.dir == Dir::kOut;
    switch (p.type) {
        case Type::kI16: return out ? "int16_t&" : "int16_t";
        case Type::kU16: return out ? "uint16_t&" : "uint16_t";
        case Type::kI32: return out ? "int32_t&" : "int32_t";
        case Type::kI64: return out ? "int64_t&" : "int64_t";
        case Type::kF64: return out ? "double&" : "double";
        case Type::kText: return out ? "QString&" : "const QString&";
        case Type::kDate: return out ? "QDateTime&" : "const QDateTime&";
    }
    return "?";
}

std::string ParamList(std::span<const ParamInfo> params, bool unused = false) {
    std::string s;
    for (size_t i = 0; i < params.size(); ++i) {
        if (!s.empty()) s += ", ";
        s += (unused ? "[[maybe_unused]] " : "") + HostType(params[i]) + " " + params[i].name;
    }
    return s;
}

std::string ArgList(std::span<const ParamInfo> params) {
    std::string s;
    for (const ParamInfo& p : params) {
        if (!s.empty()) s += ", ";
        s += p.name;
    }
    return s;
}

bool IsTableMethod(const FunctionInfo& f) {
    return (f.flags & kMethod) != 0 && (f.flags & (kLogon | kLogoff)) == 0;
}

std::string ReturnType(const FunctionInfo& f) { return (f.flags & kReturnsText) ? "QString" : "int32_t"; }

const RecordInfo* FindRecord(std::string_view name) {
    for (const RecordInfo& r : kRecords) {
        if (name == r.name) return &r;
    }
    return nullptr;
}

bool Bad(const std::string& line) {
    std::fprintf(stderr, "varnel_gen: bad marker, unknown record, function or field in '%s'\n", line.c_str());
    return false;
}

const FunctionInfo* FindMethod(std::string_view name) {
    for (const FunctionInfo& f : kFunctions) {
        if (name == f.name && (f.flags & kMethod) != 0) return &f;
    }
    return nullptr;
}

// A widget's operation: the component method `function`, offered as `name` with the parameter
// that names the widget's own object taken from _ID.
struct Operation {
    const FunctionInfo* function = nullptr;
    std::string name;
    std::vector<ParamInfo> params;  // the operation's own parameters
    std::string args;               // the component method's arguments
};

// "<Function>[:<Name>] [pump=<Param>]"
bool ParseOperation(std::string_view spec, Operation& op) {
    std::istringstream words{std::string(spec)};
    std::string head, word, own;
    words >> head;
    while (words >> word) {
        if (!word.starts_with("pump=")) return false;
        own = word.substr(5);
    }
    const size_t colon = head.find(':');
    op.function = FindMethod(head.substr(0, colon));
    if (op.function == nullptr || ReturnType(*op.function) != "int32_t") return false;
    op.name = colon == std::string::npos ? std::string(op.function->method) : head.substr(colon + 1);
    auto all = ParamsOf(*op.function);
    if (all.empty()) return false;
    if (own.empty()) own = all[0].name;
    bool found = false;
    for (const ParamInfo& p : all) {
        if (!op.args.empty()) op.args += ", ";
        if (!found && own == p.name && p.dir == Dir::kIn && p.type == Type::kI32) {
            found = true;
            op.args += "_ID";
        } else {
            op.params.push_back(p);
            op.args += p.name;
        }
    }
    return found;
}

bool Expand(const std::string& line, std::string& out) {
    std::string_view trimmed(line);
    while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove_prefix(1);
    if (trimmed == "@METHODS@") {
        for (const FunctionInfo& f : kFunctions) {
            if (!IsTableMethod(f)) continue;
            out += "    " + ReturnType(f) + " " + f.method + "(" + ParamList(ParamsOf(f)) + ");\n";
        }
        return true;
    }
    if (trimmed == "@METHOD_DEFINITIONS@") {
        for (const FunctionInfo& f : kFunctions) {
            if (!IsTableMethod(f)) continue;
            auto params = ParamsOf(f);
            std::string args = ArgList(params);
            out += ReturnType(f) + " Quendril::" + f.method + "(" + ParamList(params) + ") {\n";
            out += "    return detail::Wrap<FunctionId::" + std::string(f.name) + ", sig::" + f.name +
                   ">(*this, &::" + f.name + (args.empty() ? "" : ", ") + args + ");\n}\n";
        }
        return true;
    }
    if (trimmed == "@SIGNALS@") {
        for (const RecordInfo& r : kRecords) {
            out += "    void " + std::string(r.name) + "(" + ParamList(FieldsOf(r)) + ");\n";
        }
        return true;
    }
    if (trimmed == "@DELEGATES@") {
        for (const RecordInfo& r : kRecords) {
            out += "using " + std::string(r.delegate) + " = std::function<void(" + ParamList(FieldsOf(r)) + ")>;\n";
        }
        return true;
    }
    if (trimmed.starts_with("@OPERATION_DEFINITION ") && trimmed.ends_with("@")) {
        std::string_view spec = trimmed.substr(22, trimmed.size() - 23);
        const size_t space = spec.find(' ');
        if (space == std::string_view::npos) return Bad(line);
        Operation op;
        if (!ParseOperation(spec.substr(space + 1), op)) return Bad(line);
        const std::string className(spec.substr(0, space));
        out += "int32_t " + className + "::" + op.name + "(" + ParamList(op.params) + ") {\n";
        out += "    if (_Quendril == nullptr) return kNoComponent;\n";
        out += "    return _Quendril->" + std::string(op.function->method) + "(" + op.args + ");\n}\n";
        return true;
    }
    // Inline @FIELDS Record n@, @ARGS Record n@ and @OPERATION Function@ markers.
    std::string s = line;
    for (;;) {
        const size_t at = std::min({s.find("@FIELDS "), s.find("@ARGS "), s.find("@OPERATION ")});
        if (at == std::string::npos) break;
        const size_t end = s.find('@', at + 1);
        if (end == std::string::npos) return Bad(line);
        const std::string marker = s.substr(at + 1, end - at - 1);
        std::string text;
        if (marker.starts_with("OPERATION ")) {
            Operation op;
            if (!ParseOperation(std::string_view(marker).substr(10), op)) return Bad(line);
            text = "int32_t " + op.name + "(" + ParamList(op.params) + ")";
        } else {
            const bool names = marker.starts_with("ARGS ");
            std::istringstream spec(marker.substr(names ? 5 : 7));
            std::string record, word;
            size_t from = 0;
            bool unused = false;
            std::vector<std::string> left;
            spec >> record >> from;
            while (spec >> word) {
                if (word == "unused") {
                    unused = true;
                } else if (word.size() > 1 && word[0] == '-') {
                    left.push_back(word.substr(1));
                } else {
                    return Bad(line);
                }
            }
            const RecordInfo* r = FindRecord(record);
            if (r == nullptr || from > r->fieldCount) return Bad(line);
            std::vector<ParamInfo> list;
            for (const ParamInfo& f : FieldsOf(*r).subspan(from)) {
                auto it = std::find(left.begin(), left.end(), f.name);
                if (it == left.end()) {
                    list.push_back(f);
                } else {
                    left.erase(it);
                }
            }
            if (!left.empty()) return Bad(line);  // a field the record does not have
            text = names ? ArgList(list) : ParamList(list, unused);
        }
        s.replace(at, end - at + 1, text);
    }
    out += s + "\n";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: varnel_gen <template> <output>\n");
        return 1;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "varnel_gen: cannot read %s\n", argv[1]);
        return 1;
    }
    // The template's file name only: the output is installed, and carries no build paths.
    const std::string templateName = std::filesystem::path(argv[1]).filename().string();
    std::string out = "// Generated by varnel_gen from " + templateName + ". Do not edit.\n";
    std::string line;
    while (std::getline(in, line)) {
        if (!Expand(line, out)) return 1;
    }
    // Write only when the text changed, so that an unchanged header does not rebuild its users.
    std::ifstream old(argv[2]);
    if (old) {
        std::stringstream was;
        was << old.rdbuf();
        if (was.str() == out) return 0;
    }
    std::ofstream file(argv[2], std::ios::trunc);
    file << out;
    return file.good() ? 0 : 1;
}
