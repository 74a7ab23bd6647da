// EventInjector: a second session on a wyrlan that raises events at another session through the
// client library's control interface (QuendrilInjectEventMT), for the tests and benchmarks that
// feed a component through a real server.
//
//   EventInjector injector;
//   ASSERT_TRUE(injector.LogOn(server));
//   ASSERT_TRUE(injector.TargetDefaultSession());   // the component's session
//   injector.Inject("PumpStatusEventEx3", {{"PumpID", 3}, {"State", 6}});
//
// One object per thread at a time; it logs off when it goes.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "controls/component/Conversions.h"
#include "platform/bstr.h"
#include "quendril/api/api_table.h"
#include "quendril/include/quendril_control.h"
#include "wyrlan/testing/server_process.h"

class EventInjector {
public:
    // A record's values by field name.
    using Fields = std::vector<std::pair<std::string, QVariant>>;

    EventInjector() = default;
    EventInjector(const EventInjector&) = delete;
    EventInjector& operator=(const EventInjector&) = delete;
    ~EventInjector() { LogOff(); }

    // An internal logon with the default hash key and no event mask of its own.
    bool LogOn(const wyrlan::ServerProcess& server, int32_t clientID = 98) {
        BSTR key = Varnel::String2BSTR(QStringLiteral(QUENDRIL_DEFAULT_HASH_KEY));
        BSTR host = Varnel::String2BSTR(QString::fromStdString(server.Address()));
        BSTR name = Varnel::String2BSTR(QStringLiteral("injector"));
        const int32_t res = InternalClientLogonMT(&_session, clientID, 1, name, 1, key, 0, host, server.CallPort(),
                                                  server.EventsPort(), 5000, -1, 0, 0);
        SysFreeString(key);
        SysFreeString(host);
        SysFreeString(name);
        return res == 0;
    }

    void LogOff() {
        if (_session != 0) ClientLogoffMT(&_session);
        _session = 0;
    }

    // Aims at the session of the library's plain functions: the component's.
    bool TargetDefaultSession() { return QuendrilServerSession(&_target) == 0; }

    // Raises the kind of record `recordName` with the named fields; the others are 0, 0.0, ""
    // or the zero date.
    int32_t Inject(std::string_view recordName, const Fields& set) const {
        const quendril::api::RecordInfo* record = nullptr;
        for (const auto& r : quendril::api::kRecords) {
            if (recordName == r.name) record = &r;
        }
        if (record == nullptr) return QUENDRIL_BAD_ARGUMENT;
        std::vector<QuendrilValue> values;
        for (const auto& f : quendril::api::FieldsOf(*record)) {
            QVariant v;
            for (const auto& [name, value] : set) {
                if (name == f.name) v = value;
            }
            QuendrilValue out{static_cast<int32_t>(f.type), 0, 0, 0.0, nullptr};
            switch (f.type) {
                case quendril::api::Type::kF64: out.Real = v.toDouble(); break;
                case quendril::api::Type::kDate:
                    out.Real = v.isValid() ? Varnel::DateTime2DATE(v.toDateTime()) : 0.0;
                    break;
                case quendril::api::Type::kText: out.Text = Varnel::String2BSTR(v.toString()); break;
                default: out.Int = v.toLongLong(); break;
            }
            values.push_back(out);
        }
        const int32_t res = InjectValues(record->kind, values);
        for (QuendrilValue& v : values) SysFreeString(v.Text);
        return res;
    }

    // Raises `kind` with values made already (the caller keeps their texts).
    int32_t InjectValues(int16_t kind, const std::vector<QuendrilValue>& values) const {
        return QuendrilInjectEventMT(_session, _target, kind, values.data(), static_cast<int32_t>(values.size()));
    }

private:
    int32_t _session = 0;
    int32_t _target = 0;
};
