// ExportConfiguration: the controller's configuration, kind by kind, into the INI file.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "common/CDate.h"
#include "common/CINIFile.h"
#include "extract/CClientLibrary.h"
#include "extract/Kestrum.h"
#include "platform/files.h"

namespace {

// Sequential writing of the keys of the selected section.
class SectionWriter {
public:
    // The writer keeps a reference to the CINIFile and does not own it, so it must not outlive the
    // file. Every key goes to the section most recently selected through it, so the order of calls
    // decides the layout of the file.
    explicit SectionWriter(CINIFile& ini) : ini_(ini) {}

    // The name is built in the reused name_ buffer. %02d pads to at least two digits, so
    // "Port%02d" with 7 gives "Port07" and with 123 gives "Port123". That section stays selected
    // until the next Section call.
    void Section(const char* format, int32_t id) {
        name_.Format(format, id);
        ini_.SetSection(name_);
    }
    void Section(const char* name) { ini_.SetSection(CStr(name)); }

    // Each key is copied into key_ and appended to the current section, in call order; nothing
    // here checks for a key that is already present.
    void Text(const char* key, const CStr& value) {
        key_.Assign(key);
        ini_.AppendString(key_, value);
    }
    // The literal is copied into value_ so that it reaches Text as a CStr, the same way Format
    // passes its result.
    void Fixed(const char* key, const char* value) {
        value_.Assign(value);
        Text(key, value_);
    }
    // Values of type int16_t are promoted to int, so "%d" prints them as signed numbers; a
    // DeviceType of -1 is written as "-1".
    void Int(const char* key, int32_t value) { Format(key, "%d", value); }
    // The format attribute lets the compiler check the arguments against the format string; the
    // indices are 3 and 4 because the implicit this counts as argument 1. The result is written
    // into value_, which is reused on every call.
    void Format(const char* key, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        va_list args;
        va_start(args, format);
        value_.FormatV(format, args);
        va_end(args);
        Text(key, value_);
    }

private:
    // This is a reference to the caller's file, not owned by the writer.
    CINIFile& ini_;
    // Reused for every formatted section name; SetSection receives it only after it has been
    // formatted.
    CStr name_;
    // Reused for every key name.
    CStr key_;
    // Shared by Fixed and Format, so each value is overwritten by the next call to either one.
    CStr value_;
};

// " 11,15,20" for bits 11, 15 and 20 of the channel mask; bits outside 11..26 do not count.
CStr ChannelList(int32_t channels) {
    // For a mask of 0, or one with no bit set between 11 and 26, the result stays empty.
    CStr list(u"");
    // The first item is preceded by a space and every later item by a comma, so the text always
    // starts with a space whenever the list is not empty.
    char separator = ' ';
    CStr item;
    // Bits 11 to 26 inclusive are tested, sixteen in all, in ascending order, so the list comes
    // out sorted.
    for (int bit = 11; bit <= 26; ++bit) {
        // The mask is shifted as unsigned, so a negative value (bit 31 set) shifts in zeros; bit
        // 31 lies outside the tested range in any case.
        if ((uint32_t(channels) >> bit) & 1u) {
            item.Format("%c%d", separator, bit);
            list.Append(item);
            separator = ',';
        }
    }
    return list;
}

// The device keys of a port or ZigBee device, when its details can be read.
void WriteDeviceDetails(CClientLibrary& library, SectionWriter& out, int32_t portID, int32_t zigBeeID) {
    // GetDeviceDetails fills these three strings through references.
    CStr serialNo, bootVersion, firmwareVersion;
    // When the call fails, ReportResult handles the result and none of the three keys is written.
    // The function returns nothing, so its callers carry on with the export either way.
    if (ReportResult("GetDeviceDetails failed.",
                     library.GetDeviceDetails(portID, zigBeeID, serialNo, bootVersion, firmwareVersion))) {
        out.Text("CurrentSerialNo", serialNo);
        out.Text("BootVersion", bootVersion);
        out.Text("FirmwareVersion", firmwareVersion);
    }
}

// Writes constant sections of settings that are not read from the controller. Log, Server, Port,
// Protocol, Company and Pam are written on every call, while GSC and IPT are added only when their
// flags are set. ExportConfiguration calls this only when at least one of its four flags is set.
void WriteFixedSections(SectionWriter& out, bool Company, bool GSC, bool IPT) {
    out.Section("Log");
    out.Fixed("Screen", "0");
    out.Fixed("File", "1");
    out.Fixed("Socket", "0");
    out.Section("Server");
    out.Fixed("Name", "<local>");
    out.Fixed("CallPort", "5123");
    out.Fixed("EventsPort", "5124");
    out.Fixed("CallTimeout", "10000");
    out.Section("Port");
    out.Fixed("Name", "COM2");
    out.Section("Protocol");
    // PAM is chosen whenever Company is false, including an export requested only with GSC or IPT.
    out.Fixed("Name", Company ? "Company" : "PAM");
    out.Section("Company");
    out.Fixed("Baudrate", "9600");
    out.Fixed("DataBits", "8");
    out.Fixed("Parity", "N");
    out.Fixed("StopBits", "1");
    out.Section("Pam");
    out.Fixed("Baudrate", "4800");
    out.Fixed("DataBits", "7");
    out.Fixed("Parity", "O");
    out.Fixed("StopBits", "1");
    out.Fixed("PriceDspFormat", "1");
    out.Fixed("VolumeDspFormat", "10");
    out.Fixed("ValueDspFormat", "10");
    out.Fixed("PumpType", "4");
    // The GSC section and its fixed network settings appear only when GSC is set.
    if (GSC) {
        out.Section("GSC");
        out.Fixed("GSC", "Yes");
        out.Fixed("Name", "192.168.31.100");
        out.Fixed("CommandPort", "6001");
        out.Fixed("EventPort", "6003");
        out.Fixed("LogAll", "No");
        out.Fixed("AutoClear", "No");
    }
    // The IPT section, with its fixed terminal and serial settings, appears only when IPT is set.
    if (IPT) {
        out.Section("IPT");
        out.Fixed("IPT", "Yes");
        out.Fixed("Terminal", "1");
        out.Fixed("Port", "COM1");
        out.Fixed("Baudrate", "9600");
        out.Fixed("DataBits", "8");
        out.Fixed("Parity", "N");
        out.Fixed("StopBits", "1");
    }
}

// Each kind's export: true when every call of the kind succeeded.

bool ExportPorts(CClientLibrary& library, SectionWriter& out, bool PAM) {
    // The count is the number of ports; the loop then walks ordinals 1 to count, which are
    // different from port IDs.
    int32_t count = 0;
    // A failed count ends the port export at once, and ExportConfiguration then returns -1.
    if (!ReportResult("GetPortsCount failed.", library.GetPortsCount(&count))) return false;
    for (int32_t ordinal = 1; ordinal <= count; ++ordinal) {
        // A dot is printed for each port as a progress mark.
        std::printf(".");
        // The defaults only matter if a call fills nothing in; any failed call returns before
        // these values are written.
        int32_t id = -1, number = 0, protocolID = -1, channels = 0;
        int16_t deviceType = 0;
        int64_t panID = 0, keyA = 0, keyB = 0;
        CStr name, serialNo;
        // The ordinal is turned into the port's ID, and the ID is what names the section.
        if (!ReportResult("GetPortByOrdinal failed.", library.GetPortByOrdinal(ordinal, &id))) return false;
        if (!ReportResult("GetPortProperties failed.",
                          library.GetPortProperties(id, &number, name, &protocolID, &deviceType, serialNo))) {
            return false;
        }
        if (!ReportResult("GetZB2GConfig failed.", library.GetZB2GConfig(id, &panID, &channels, &keyA, &keyB))) {
            return false;
        }
        // All of the keys below, including the device details, go into this section; port ID 3
        // gives "Port03".
        out.Section("Port%02d", id);
        out.Int("Number", number);
        out.Text("Name", name);
        out.Text("SerialNo", serialNo);
        out.Int("ProtocolID", protocolID);
        out.Int("DeviceType", deviceType);
        // Only the low 32 bits are printed, with at least four hex digits. A panID of 0x1234 gives
        // "0x1234", and 0x123456789 gives "0x23456789".
        out.Format("PanID", "0x%04X", uint32_t(uint64_t(panID) & 0xFFFFFFFFu));
        out.Text("Channels", ChannelList(channels));
        // Both keys are printed as 16 zero-padded hex digits of the two's complement value, so -1
        // is written as 0xFFFFFFFFFFFFFFFF.
        out.Format("KeyA", "0x%016" PRIX64, uint64_t(keyA));
        out.Format("KeyB", "0x%016" PRIX64, uint64_t(keyB));
        // The zigBeeID of -1 asks for the port's own device details; the keys land in the Port
        // section selected above.
        WriteDeviceDetails(library, out, id, -1);
        // With PAM set, each port whose ID is above 4 also gets a TankGauge section with the same
        // number, so port 5 gives "TankGauge05". Ports 1 to 4 never get one.
        if (PAM && id > 4) {
            out.Section("TankGauge%02d", id);
            out.Text("Port", name);
            out.Int("Protocol", protocolID);
        }
    }
    // The port summary is printed even when count is 0, unlike the summaries of the other kinds.
    std::printf("\n%3d ports exported successfully.\n", count);
    return true;
}

// ZigBee devices are exported whatever the value of VersionOnly, just as ports are.
bool ExportZigBees(CClientLibrary& library, SectionWriter& out) {
    int32_t count = 0;
    if (!ReportResult("GetZigBeeCount failed.", library.GetZigBeeCount(&count))) return false;
    for (int32_t ordinal = 1; ordinal <= count; ++ordinal) {
        std::printf(".");
        int32_t id = -1, number = 0, portID = -1;
        int16_t deviceType = 0;
        CStr name, serialNumber, nodeIdentifier;
        if (!ReportResult("GetZigBeeByOrdinal failed.", library.GetZigBeeByOrdinal(ordinal, &id))) return false;
        if (!ReportResult("GetZigBeeProperties failed.",
                          library.GetZigBeeProperties(id, &number, name, &deviceType, serialNumber, nodeIdentifier,
                                                      &portID))) {
            return false;
        }
        out.Section("ZigBee%02d", id);
        out.Int("Number", number);
        out.Text("Name", name);
        out.Int("DeviceType", deviceType);
        out.Text("SerialNumber", serialNumber);
        out.Text("NodeIdentifier", nodeIdentifier);
        out.Int("PortID", portID);
        // The device's own port and ID are passed, so its serial number and versions are written
        // into its ZigBee section.
        WriteDeviceDetails(library, out, portID, id);
    }
    if (count > 0) std::printf("\n%3d ZigBee devices exported successfully.\n", count);
    return true;
}

// When kestrum::VersionOnly is set, the count is still fetched, and its failure still aborts the
// export, but no grade is read or written.
bool ExportGrades(CClientLibrary& library, SectionWriter& out) {
    int32_t count = 0;
    if (!ReportResult("GetGradesCount failed", library.GetGradesCount(&count))) return false;
    // VersionOnly is tested on every pass, so no grade section is produced while it is set.
    for (int32_t ordinal = 1; ordinal <= count && !kestrum::VersionOnly; ++ordinal) {
        std::printf(".");
        int32_t id = -1, number = 0;
        int16_t type = 0;
        CStr name, shortName, code;
        if (!ReportResult("GetGradeByOrdinal failed.", library.GetGradeByOrdinal(ordinal, &id))) return false;
        if (!ReportResult("GetGradePropertiesEx failed.",
                          library.GetGradeProperties(id, &number, name, shortName, code, &type))) {
            return false;
        }
        out.Section("Grade%02d", id);
        out.Int("Number", number);
        out.Text("Name", name);
        out.Text("ShortName", shortName);
        out.Text("Code", code);
        out.Int("GradeType", type);
        // Price levels 1 to 8 are read for each grade, and a failed read aborts the whole export.
        for (int16_t level = 1; level <= 8; ++level) {
            double price = 0;
            if (!ReportResult("GetGradePrice failed.", library.GetGradePrice(id, level, &price))) return false;
            // A zero price writes no key; the importer stops reading at the first missing or
            // non-positive level, so any gap ends the list.
            if (price != 0) {
                char key[16];
                // Levels 1 to 8 give the keys "Price01" to "Price08", which fit easily in 16
                // bytes.
                std::snprintf(key, sizeof key, "Price%02d", level);
                // Prices are written with three decimals, so 1.5 becomes "1.500".
                out.Format(key, "%.3f", price);
            }
        }
    }
    if (!kestrum::VersionOnly && count > 0) std::printf("\n%3d grades exported successfully.\n", count);
    return true;
}

// As with grades, VersionOnly leaves the count call in place but skips every tank.
bool ExportTanks(CClientLibrary& library, SectionWriter& out) {
    int32_t count = 0;
    if (!ReportResult("GetTanksCount failed.", library.GetTanksCount(&count))) return false;
    for (int32_t ordinal = 1; ordinal <= count && !kestrum::VersionOnly; ++ordinal) {
        std::printf(".");
        int32_t id = -1, number = 0, gradeID = -1, gaugeID = -1, gaugeAlarmsMask = 0, slotZigBeeID = -1;
        int32_t probeSerialNo = 0, tankManifoldID = -1;
        int16_t type = 0, probeNo = 0, probeType = 0;
        double capacity = 0, diameter = 0, theoVolume = 0, gaugeVolume = 0, gaugeTCVolume = 0, gaugeUllage = 0;
        double gaugeTemperature = 0, gaugeLevel = 0, gaugeWaterVolume = 0, gaugeWaterLevel = 0;
        CStr name;
        if (!ReportResult("GetTankByOrdinal failed.", library.GetTankByOrdinal(ordinal, &id))) return false;
        if (!ReportResult("GetTankProperties failed.",
                          library.GetTankProperties(id, &number, name, &gradeID, &type, &capacity, &diameter,
                                                    &theoVolume, &gaugeVolume, &gaugeTCVolume, &gaugeUllage,
                                                    &gaugeTemperature, &gaugeLevel, &gaugeWaterVolume,
                                                    &gaugeWaterLevel, &gaugeID, &probeNo, &gaugeAlarmsMask,
                                                    &slotZigBeeID, &probeType, &probeSerialNo, &tankManifoldID))) {
            return false;
        }
        // Tank ID 12 gives "Tank12". The importer reads the Grade and SlotZigBeeID keys from this
        // section so that it can write the tank's grade and slot device first.
        out.Section("Tank%02d", id);
        out.Int("Number", number);
        out.Text("Name", name);
        out.Int("Grade", gradeID);
        out.Int("Type", type);
        // Capacity and diameter are written with three decimals, the form the importer reads back
        // with GetCur.
        out.Format("Capacity", "%.3f", capacity);
        out.Format("Diameter", "%.3f", diameter);
        out.Int("TankGauge", gaugeID);
        out.Int("Probe", probeNo);
        out.Int("GaugeAlarmsMask", gaugeAlarmsMask);
        out.Int("SlotZigBeeID", slotZigBeeID);
        out.Int("ProbeType", probeType);
        out.Int("ProbeSerialNo", probeSerialNo);
        out.Int("TankManifoldID", tankManifoldID);
    }
    if (!kestrum::VersionOnly && count > 0) std::printf("\n%3d Tanks exported successfully.\n", count);
    return true;
}

// This function selects no section of its own. Its caller must already have selected the pump's
// section, because every hose key lands there.
bool ExportHoses(CClientLibrary& library, SectionWriter& out, int32_t pumpID) {
    int32_t count = 0;
    if (!ReportResult("GetPumpHosesCount failed.", library.GetPumpHosesCount(pumpID, &count))) return false;
    // Hoses are fetched by position 1 to count within the pump, not by a global ordinal.
    for (int32_t position = 1; position <= count; ++position) {
        int32_t id = -1, number = 0, hosePumpID = -1, tankID = -1, physicalNumber = 0;
        double mtrTheoValue = 0, mtrTheoVolume = 0, mtrElecValue = 0, mtrElecVolume = 0;
        double price1 = 0, price2 = 0, price3 = 0, price4 = 0;
        int16_t uveAntenna = 0, enabled = 0;
        if (!ReportResult("GetPumpHoseByNumber failed.", library.GetPumpHoseByNumber(pumpID, position, &id))) {
            return false;
        }
        if (!ReportResult("GetHoseProperties failed.",
                          library.GetHoseProperties(id, &number, &hosePumpID, &tankID, &physicalNumber,
                                                    &mtrTheoValue, &mtrTheoVolume, &mtrElecValue, &mtrElecVolume,
                                                    &uveAntenna, &price1, &price2, &price3, &price4, &enabled))) {
            return false;
        }
        char key[40];
        // keyOf writes "Hose<number><field>" into the single key buffer, using the number the hose
        // reports rather than its position. Each pointer it returns is valid only until the next
        // call, which is why every key is used at once; hose number 2 gives "Hose2ID".
        auto keyOf = [&](const char* field) {
            std::snprintf(key, sizeof key, "Hose%d%s", number, field);
            return key;
        };
        out.Int(keyOf("ID"), id);
        out.Int(keyOf("Tank"), tankID);
        out.Int(keyOf("PhysicalNumber"), physicalNumber);
        out.Int(keyOf("Reader"), uveAntenna);
        // The four prices are gathered into an array so that one loop can write them under
        // numbered keys.
        const double prices[4] = {price1, price2, price3, price4};
        for (int i = 0; i < 4; ++i) {
            // Only prices above 0.1 are written, so 0.05 is dropped; grades use a different test
            // and drop only zero.
            if (prices[i] > 0.1) {
                char field[8];
                // The field names "Price1" to "Price4" fit the 8-byte buffer together with its
                // terminator.
                std::snprintf(field, sizeof field, "Price%d", i + 1);
                // keyOf wraps the field, so hose 2's first price becomes "Hose2Price1", written
                // with three decimals.
                out.Format(keyOf(field), "%0.3f", prices[i]);
            }
        }
        out.Int(keyOf("Enabled"), enabled);
    }
    return true;
}

// Each pump's section is followed by its hoses, and VersionOnly skips both.
bool ExportPumps(CClientLibrary& library, SectionWriter& out) {
    int32_t count = 0;
    if (!ReportResult("GetPumpsCount failed.", library.GetPumpsCount(&count))) return false;
    for (int32_t ordinal = 1; ordinal <= count && !kestrum::VersionOnly; ++ordinal) {
        std::printf(".");
        int32_t id = -1, number = 0, portID = 0, attendantID = -1, slotZigBeeID = -1, muxSlotZigBeeID = -1;
        int16_t physicalNumber = 0, side = 0, address = 0, priceLevel1 = 0, priceLevel2 = 0;
        int16_t priceDspFormat = 0, volumeDspFormat = 0, valueDspFormat = 0, type = 0, authMode = 0;
        int16_t stackMode = 0, prepayAllowed = 0, preauthAllowed = 0, priceControl = 0, hasPreset = 0;
        CStr name;
        if (!ReportResult("GetPumpByOrdinal failed.", library.GetPumpByOrdinal(ordinal, &id))) return false;
        if (!ReportResult("GetPumpProperties failed.",
                          library.GetPumpProperties(id, &number, name, &physicalNumber, &side, &address,
                                                    &priceLevel1, &priceLevel2, &priceDspFormat, &volumeDspFormat,
                                                    &valueDspFormat, &type, &portID, &attendantID, &authMode,
                                                    &stackMode, &prepayAllowed, &preauthAllowed, &slotZigBeeID,
                                                    &muxSlotZigBeeID, &priceControl, &hasPreset))) {
            return false;
        }
        // Pump ID 4 gives "Pump04"; the hose keys are added to this same section further down.
        out.Section("Pump%02d", id);
        out.Int("Number", number);
        out.Text("Name", name);
        out.Int("PhysicalNumber", physicalNumber);
        out.Int("Side", side);
        out.Int("Address", address);
        // The pump's slotZigBeeID is stored under the key "Slot", and the importer reads it back
        // from that key.
        out.Int("Slot", slotZigBeeID);
        out.Int("PriceLevel1", priceLevel1);
        out.Int("PriceLevel2", priceLevel2);
        out.Int("PriceDspFormat", priceDspFormat);
        out.Int("VolumeDspFormat", volumeDspFormat);
        out.Int("ValueDspFormat", valueDspFormat);
        out.Int("PumpType", type);
        out.Int("PortID", portID);
        out.Int("AttendantID", attendantID);
        out.Int("AuthMode", authMode);
        out.Int("StackMode", stackMode);
        out.Int("PrepayAllowed", prepayAllowed);
        out.Int("PreauthAllowed", preauthAllowed);
        out.Int("MuxSlotZigBeeID", muxSlotZigBeeID);
        out.Int("PriceControl", priceControl);
        out.Int("HasPreset", hasPreset);
        // The hoses follow the pump's keys while its section is still selected. Any hose failure
        // aborts the whole export.
        if (!ExportHoses(library, out, id)) return false;
    }
    if (!kestrum::VersionOnly && count > 0) std::printf("\n%3d Pumps exported successfully.\n", count);
    return true;
}

// Sensors follow the same count, ordinal, ID and section pattern as the other kinds, and
// VersionOnly skips them too.
bool ExportSensors(CClientLibrary& library, SectionWriter& out) {
    int32_t count = 0;
    if (!ReportResult("GetSensorsCount failed.", library.GetSensorsCount(&count))) return false;
    for (int32_t ordinal = 1; ordinal <= count && !kestrum::VersionOnly; ++ordinal) {
        std::printf(".");
        int32_t id = -1, number = 0, portID = -1, slotZigBeeID = -1, sensorSerialNo = 0;
        int16_t type = 0, address = 0, sensorNo = 0;
        CStr name;
        if (!ReportResult("GetSensorByOrdinal failed.", library.GetSensorByOrdinal(ordinal, &id))) return false;
        if (!ReportResult("GetSensorProperties failed.",
                          library.GetSensorProperties(id, &number, name, &portID, &type, &address, &sensorNo,
                                                      &slotZigBeeID, &sensorSerialNo))) {
            return false;
        }
        // Sensor ID 2 gives "Sensor02".
        out.Section("Sensor%02d", id);
        out.Int("Number", number);
        out.Text("Name", name);
        out.Int("PortID", portID);
        out.Int("Type", type);
        out.Int("Address", address);
        out.Int("SensorNo", sensorNo);
        out.Int("SlotZigBeeID", slotZigBeeID);
        out.Int("SensorSerialNo", sensorSerialNo);
    }
    if (!kestrum::VersionOnly && count > 0) std::printf("\n%3d Sensors exported successfully.\n", count);
    return true;
}

// Products are counted and fetched with the same empty filter and the same -1 arguments, so the
// ordinals index the set that was counted.
bool ExportProducts(CClientLibrary& library, SectionWriter& out) {
    int32_t count = 0;
    // The empty filter: every product.
    CStr name(u""), shortName(u""), tag(u""), barcode(u"");
    if (!ReportResult("GetProductsCount failed.",
                      library.GetProductsCount(&count, -1, name, shortName, tag, barcode, -1))) {
        return false;
    }
    for (int32_t ordinal = 1; ordinal <= count && !kestrum::VersionOnly; ++ordinal) {
        std::printf(".");
        int32_t id = -1, number = 0, quickCode = 0, productGroup = 0;
        int16_t enabled = 0;
        double price1 = 0, price2 = 0, price3 = 0, price4 = 0;
        DATE addedDT = 0, updatedDT = 0;
        // Fresh empty filter strings are built for each fetch, matching the filter the count used.
        CStr filterName(u""), filterShortName(u""), filterTag(u""), filterBarcode(u"");
        if (!ReportResult("GetProductByOrdinal failed.",
                          library.GetProductByOrdinal(ordinal, &id, -1, filterName, filterShortName, filterTag,
                                                      filterBarcode, -1))) {
            return false;
        }
        CStr productName, productTag, productShortName, productBarcode;
        if (!ReportResult("GetProductProperties failed.",
                          library.GetProductProperties(id, &number, productName, productTag, &enabled,
                                                       productShortName, productBarcode, &quickCode, &price1,
                                                       &price2, &price3, &price4, &productGroup, &addedDT,
                                                       &updatedDT))) {
            return false;
        }
        // Product sections use three digits, so ID 7 gives "Product007".
        out.Section("Product%03d", id);
        out.Int("Number", number);
        out.Text("Name", productName);
        out.Text("Tag", productTag);
        out.Int("Enabled", enabled);
        out.Text("ShortName", productShortName);
        out.Text("Barcode", productBarcode);
        out.Int("QuickCode", quickCode);
        // All four prices are written even when they are zero, unlike the prices of grades and
        // hoses.
        out.Format("Price1", "%.3f", price1);
        out.Format("Price2", "%.3f", price2);
        out.Format("Price3", "%.3f", price3);
        out.Format("Price4", "%.3f", price4);
        out.Int("ProductGroup", productGroup);
    }
    if (!kestrum::VersionOnly && count > 0) std::printf("\n%3d Products exported successfully.\n", count);
    return true;
}

// This is skipped entirely when NoAttendants is set. Without these sections, the importer cannot
// write the attendant named by a card client of CardType 5, and it then returns false for that
// client.
bool ExportAttendants(CClientLibrary& library, SectionWriter& out) {
    int32_t count = 0;
    if (!ReportResult("GetAttendantsCount failed.", library.GetAttendantsCount(&count))) return false;
    for (int32_t ordinal = 1; ordinal <= count && !kestrum::VersionOnly; ++ordinal) {
        std::printf(".");
        int32_t id = -1, number = 0;
        int16_t shiftAStart = 0, shiftAEnd = 0, shiftBStart = 0, shiftBEnd = 0, type = 0;
        CStr name, shortName, password, tag, idNumber;
        if (!ReportResult("GetAttendantByOrdinal failed.", library.GetAttendantByOrdinal(ordinal, &id))) {
            return false;
        }
        if (!ReportResult("GetAttendantProperties failed.",
                          library.GetAttendantProperties(id, &number, name, shortName, password, tag, idNumber,
                                                         &shiftAStart, &shiftAEnd, &shiftBStart, &shiftBEnd,
                                                         &type))) {
            return false;
        }
        // Attendant ID 9 gives "Attendant09".
        out.Section("Attendant%02d", id);
        out.Int("Number", number);
        out.Text("Name", name);
        out.Text("ShortName", shortName);
        out.Text("Password", password);
        out.Text("Tag", tag);
        out.Text("IDNumber", idNumber);
        out.Int("ShiftAStart", shiftAStart);
        out.Int("ShiftAEnd", shiftAEnd);
        out.Int("ShiftBStart", shiftBStart);
        out.Int("ShiftBEnd", shiftBEnd);
        // Enabled and Type both receive the type value. The importer takes Type and falls back to
        // Enabled only when Type is 0.
        out.Int("Enabled", type);
        out.Int("Type", type);
    }
    if (!kestrum::VersionOnly && count > 0) std::printf("\n%3d Attendants exported successfully.\n", count);
    return true;
}

// Card clients are the last kind exported; NoCardClients skips them.
bool ExportCardClients(CClientLibrary& library, SectionWriter& out) {
    int32_t count = 0;
    if (!ReportResult("GetCardClientsCount failed.", library.GetCardClientsCount(&count))) return false;
    for (int32_t ordinal = 1; ordinal <= count && !kestrum::VersionOnly; ++ordinal) {
        std::printf(".");
        int32_t id = -1, number = 0, parentID = -1, factor = 0;
        int16_t enabled = 0, priceLevel = 0, gradeType = 0, cardType = 0, limitType = 0, entryType = 0;
        double limit = 0, odometer = 0;
        DATE expirationDate = 0;
        CStr name, tag, plate, idNumber, shortName, password, sorvikSerialNo;
        // This failure is reported as "GetCardClient failed.", although the call made is
        // GetCardClientByOrdinal.
        if (!ReportResult("GetCardClient failed.", library.GetCardClientByOrdinal(ordinal, &id))) return false;
        if (!ReportResult("GetCardClientProperties failed.",
                          library.GetCardClientProperties(id, &number, name, tag, &enabled, &priceLevel, plate,
                                                          idNumber, shortName, password, &gradeType, &cardType,
                                                          &limitType, &limit, &entryType, &expirationDate,
                                                          &parentID, sorvikSerialNo, &odometer, &factor))) {
            return false;
        }
        // Client sections use three digits, so ID 42 gives "Client042". The importer walks
        // ParentID from section to section in this form.
        out.Section("Client%03d", id);
        out.Int("Number", number);
        out.Text("Name", name);
        out.Text("Tag", tag);
        out.Int("Enabled", enabled);
        out.Int("PriceLevel", priceLevel);
        out.Text("Plate", plate);
        out.Text("IDNumber", idNumber);
        out.Text("ShortName", shortName);
        out.Text("Password", password);
        out.Int("GradeType", gradeType);
        out.Int("CardType", cardType);
        out.Int("LimitType", limitType);
        out.Format("LimitValue", "%.3f", limit);
        out.Int("EntryType", entryType);
        // The raw DATE number is written with five decimals, and Importer::Date parses this
        // numeric form back as the same date.
        out.Format("ExpirationDate", "%.5f", expirationDate);
        out.Int("ParentID", parentID);
        out.Text("SorvikSerialNo", sorvikSerialNo);
        // The odometer is written with one decimal, and the importer reads it back with GetCur.
        out.Format("Odometer", "%.1f", odometer);
        // The importer turns a Factor of 0 into 1.
        out.Int("Factor", factor);
    }
    if (!kestrum::VersionOnly && count > 0) std::printf("\n%3d Clients exported successfully.\n", count);
    return true;
}

}  // namespace

// Returns 0 on success and -1 after the first failure of any step; once a kind fails, the kinds
// after it are not exported.
int ExportConfiguration(const CStr& fileName, bool PAM, bool Company, bool GSC, bool IPT, bool NoProducts,
                        bool NoAttendants, bool NoCardClients) {
    // Every export call below goes through this one library object.
    CClientLibrary& library = *kestrum::ToolLibrary();
    // A file only: a directory or device of that name is left alone (and then cannot be written).
    if (fileName.Length() > 0) platform::DeleteFile(fileName.Wide());

    // The second argument is true here, while the importer opens its file with false for reading
    // only.
    CINIFile ini(fileName, true);
    SectionWriter out(ini);
    // Application is the first section of the file, and its first key is written before anything
    // is checked.
    out.Section("Application");
    out.Fixed("Name", "Wyrlan service configuration");
    // The first key opens (creates) the file. Nothing is asked of the controller for a file that
    // cannot be written.
    if (!ini.IsOpen()) {
        ReportFile("Cannot write the configuration file", fileName);
        return -1;
    }
    // The tool's own version is written as IniVersion.
    out.Fixed("IniVersion", kestrum::kVersion);
    CDate now;
    now.SetNow();
    // The time of the export is recorded as DateGenerated.
    out.Fixed("DateGenerated", now.FormatStatic(nullptr, nullptr));

    CStr clientVersion;
    // Failing to read the client or server version aborts before any object is exported.
    if (!ReportResult("DllVersion failed.", library.DllVersion(clientVersion))) return -1;
    out.Text("ClientVersion", clientVersion);
    CStr serverVersion;
    if (!ReportResult("ServerVersion failed.", library.ServerVersion(serverVersion))) return -1;
    out.Text("ServerVersion", serverVersion);

    CStr ipAddress, netMask, gateway, dnsServer, networkName;
    int16_t dhcp = 0;
    // The network configuration is optional. A non-zero result is neither reported nor fatal; the
    // six keys are simply left out.
    if (library.GetTCPIPConfig(ipAddress, netMask, gateway, dnsServer, &dhcp, networkName) == 0) {
        out.Text("IPAddress", ipAddress);
        out.Text("NetMask", netMask);
        out.Text("Gateway", gateway);
        out.Text("DNSServer", dnsServer);
        // The dhcp value is stored as Yes when non-zero and No otherwise.
        out.Fixed("DHCP", dhcp != 0 ? "Yes" : "No");
        out.Text("NetworkName", networkName);
    }

    // The fixed sections are written only when at least one of the four flags is set, after
    // Application and before the ports.
    if (PAM || Company || GSC || IPT) WriteFixedSections(out, Company, GSC, IPT);

    // The kinds are exported in a fixed order. The first one that fails returns -1, so the later
    // kinds are not exported and Commit is not reached.
    if (!ExportPorts(library, out, PAM)) return -1;
    if (!ExportZigBees(library, out)) return -1;
    if (!ExportGrades(library, out)) return -1;
    if (!ExportTanks(library, out)) return -1;
    if (!ExportPumps(library, out)) return -1;
    if (!ExportSensors(library, out)) return -1;
    // With NoProducts set, no Product sections exist. The importer then returns false for card
    // clients of CardType 7 or 8, because their product section has no Number.
    if (!NoProducts && !ExportProducts(library, out)) return -1;
    if (!NoAttendants && !ExportAttendants(library, out)) return -1;
    if (!NoCardClients && !ExportCardClients(library, out)) return -1;

    // Writes that failed (a full disk) show once the buffered text has gone out. Commit's own
    // result is not used: files that cannot be synced (a pipe, a terminal) were still written.
    ini.Commit();
    // A write error shows up here only after Commit, even if an individual key write failed
    // earlier.
    if (ini.HasError()) {
        ReportFile("Cannot write the configuration file", fileName);
        return -1;
    }
    // "All done." is printed only after all requested kinds were exported and the file was written
    // without error.
    std::printf("\nAll done.\n");
    return 0;
}
