/*
 * A read-only text pane that appends one line per event, stamped with the local time. Once the
 * line cap is reached the oldest line is dropped. Follow connects each component signal to a
 * lambda that fills a translated template with the signal's arguments and passes it to Add.
 * Parameters that are left unnamed are not shown.
 */
#include "EventLog.h"

#include <QLocale>
#include <QTime>

#include "Texts.h"

namespace console {

EventLog::EventLog(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    // At 2000 lines each new line removes the first one, so memory stays bounded on a long run.
    setMaximumBlockCount(kMaxLines);
    // Each event stays on one line; long lines scroll sideways instead of wrapping.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Keeps the point size the widget already had and changes only the family, so the time stamps
    // line up.
    setFont(QFont(QStringLiteral("Liberation Mono"), font().pointSize()));
}

void EventLog::Add(const QString& text) {
    // HH is 24-hour time, so a line reads like "14:03:07  text", with two spaces after the time.
    appendPlainText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss  ")) + text);
}

void EventLog::Follow(Varnel::Quendril* q) {
    using Q = Varnel::Quendril;
    // The log is the context object of every connection, so they end when it is destroyed. Calling
    // Follow twice on one component connects twice and logs each event twice.
    connect(q, &Q::ServerEvent, this, [this](int32_t EventID, const QString& EventText) {
        Add(Tr(Text::kLogServerEvent).arg(EventID).arg(EventText));
    });
    connect(q, &Q::ClientEvent, this,
            [this](int32_t ClientID, int32_t EventID, const QString& EventText) {
                Add(Tr(Text::kLogClientEvent).arg(ClientID).arg(EventID).arg(EventText));
            });
    connect(
        q, &Q::DBLogEvent, this,
        [this](int32_t EventType, int32_t DeviceID, const QDateTime&, const QString& EventText) {
            Add(Tr(Text::kLogDbLog).arg(EventType).arg(DeviceID).arg(EventText));
        });
    connect(q, &Q::DBLogDeliveryEvent, this,
            [this](int32_t DeliveryID, int32_t, int16_t, int16_t, double Volume, int16_t, double,
                   double Value) {
                // The default locale, so 12.5 shows as "12.50" in a dot-decimal locale and "12,50"
                // where a comma is used.
                const QLocale locale;
                Add(Tr(Text::kLogDeliveryLogged)
                        .arg(DeliveryID)
                        .arg(locale.toString(Volume, 'f', 2))
                        .arg(locale.toString(Value, 'f', 2)));
            });
    connect(q, &Q::DBClearDeliveryEvent, this,
            [this](int32_t DeliveryID, int16_t, int32_t ClearedBY) {
                Add(Tr(Text::kLogDeliveryCleared).arg(DeliveryID).arg(ClearedBY));
            });
    connect(q, &Q::DBStackDeliveryEvent, this,
            [this](int32_t DeliveryID) { Add(Tr(Text::kLogDeliveryStacked).arg(DeliveryID)); });
    connect(q, &Q::DBTriggerEvent, this, [this](int32_t TableID, int32_t RowID) {
        Add(Tr(Text::kLogConfigurationChanged).arg(TableID).arg(RowID));
    });
    connect(q, &Q::DBAttendantLogonEvent, this, [this](int32_t ID, int32_t PumpID) {
        Add(Tr(Text::kLogAttendantLogon).arg(ID).arg(PumpID));
    });
    connect(q, &Q::DBAttendantLogoffEvent, this,
            [this](int32_t ID) { Add(Tr(Text::kLogAttendantLogoff).arg(ID)); });
    connect(q, &Q::ZeroDeliveryEvent, this,
            [this](int32_t, int32_t PumpNumber, int32_t, int32_t HoseNumber) {
                Add(Tr(Text::kLogZeroDelivery).arg(PumpNumber).arg(HoseNumber));
            });
    connect(q, &Q::CardReadEvent, this,
            [this](int32_t, int32_t Number, const QString& Name, int32_t PumpID) {
                Add(Tr(Text::kLogCardRead).arg(Number).arg(Name).arg(PumpID));
            });
    connect(q, &Q::LogEventEvent, this,
            [this](int32_t, int16_t, int32_t, int32_t, const QString& DeviceName, int16_t, int16_t,
                   const QString& EventDesc) {
                // The two-argument arg() fills %1 and %2 in one pass, so a '%' inside the device
                // name is never taken as a placeholder.
                Add(Tr(Text::kLogLogEvent).arg(DeviceName, EventDesc));
            });
    connect(q, &Q::SaleItemEvent, this,
            [this](int32_t SaleItemID, int32_t, int32_t, const QString& ProductName, int64_t,
                   int32_t, const QString&, const QString&, int32_t, int32_t, const QString&,
                   int32_t, int32_t, const QString&, int64_t, int32_t, int32_t, const QString&,
                   int64_t, int16_t, double, double Quantity) {
                Add(Tr(Text::kLogSaleItem)
                        .arg(SaleItemID)
                        .arg(QLocale().toString(Quantity))
                        .arg(ProductName));
            });
}

}  // namespace console
