// The options record in the registry and the port list from it, checked
// with the system's own reg tool: what the program writes is what reg
// query shows, and values planted with reg add are read as the program
// must read them. Runs in a wine prefix of its own (or on a Windows test
// machine: it changes only HKEY_CURRENT_USER "SOFTWARE\KMOR").
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>

#include "shell/options_store.h"
#include "shell/registry.h"
#include "shell/serial_devices.h"
#include "tests/windows/unit_ports.h"

namespace varnok::test {
namespace {

const char kOptionsKey[] = "HKCU\\SOFTWARE\\KMOR\\Varnok\\Options";

// Runs a command line through the command interpreter; its output.
std::string RunCommand(const std::string& command) {
    std::string output;
    FILE* pipe = _popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    _pclose(pipe);
    return output;
}

// "<type> <data>" of a value as reg query shows it, or "" when it is missing.
std::string Query(const std::string& key, const std::string& value) {
    const std::string output = RunCommand("reg query \"" + key + "\" /v " + value);
    const auto at = output.find("    " + value + "    ");
    if (at == std::string::npos) return "";
    std::string line = output.substr(at + value.size() + 8);
    line = line.substr(0, line.find_first_of("\r\n"));
    const auto gap = line.find("    ");
    return gap == std::string::npos ? line : line.substr(0, gap) + " " + line.substr(gap + 4);
}

void Plant(const std::string& key, const std::string& value, const std::string& type,
           const std::string& data) {
    RunCommand("reg add \"" + key + "\" /v " + value + " /t " + type + " /d " + data + " /f");
    ASSERT_NE(Query(key, value), "") << "could not plant " << value;
}

void DeleteKey(const std::string& key) {
    RunCommand("reg delete \"" + key + "\" /f");
}

OptionsRecord Record(const std::string& hex) {
    OptionsRecord record{};
    for (std::size_t i = 0; i < record.size() && 2 * i + 1 < hex.size(); ++i) {
        record[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    }
    return record;
}

TEST(OptionsRecordInRegistry, WrittenAsSixteenBinaryBytesAndReadBack) {
    DeleteKey("HKCU\\SOFTWARE\\KMOR");
    OptionsRecord record{};
    EXPECT_FALSE(ReadOptionsRecord(record)) << "first run: nothing stored";

    // "COM12", then bytes of an older name, then left 100 and top -20.
    const OptionsRecord written = Record("434F4D313200334164000000ECFFFFFF");
    ASSERT_TRUE(WriteOptionsRecord(written));
    EXPECT_EQ(Query(kOptionsKey, "Options"), "REG_BINARY 434F4D313200334164000000ECFFFFFF");

    OptionsRecord read{};
    ASSERT_TRUE(ReadOptionsRecord(read));
    EXPECT_EQ(read, written);
}

TEST(OptionsRecordInRegistry, ShorterValuesAreReadLargerOrOtherTypesAreNot) {
    struct Case {
        const char* type;
        const char* data;
        bool readable;
        const char* after;  // the record after the read, which started as "AA" * 16
    };
    const Case cases[] = {
        // Shorter binary values fill the record from the start.
        {"REG_BINARY", "434F4D3300", true, "434F4D3300AAAAAAAAAAAAAAAAAAAAAA"},
        {"REG_BINARY", "434F4D313200000000000000000000000000000000", false, nullptr},  // 21 bytes
        {"REG_BINARY", "434F4D31320000000000000000000000FF", false, nullptr},          // 17 bytes
        {"REG_SZ", "COM3", false, nullptr},
        {"REG_DWORD", "3", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.data);
        DeleteKey(kOptionsKey);
        Plant(kOptionsKey, "Options", c.type, c.data);
        OptionsRecord record;
        record.fill(0xAA);
        EXPECT_EQ(ReadOptionsRecord(record), c.readable);
        OptionsRecord expected;
        expected.fill(0xAA);
        if (c.readable) expected = Record(c.after);
        EXPECT_EQ(record, expected) << "an unreadable value leaves the record as it was";

        // The next close replaces it with the record's 16 bytes.
        ASSERT_TRUE(WriteOptionsRecord(Record("434F4D31000000000000000000000000")));
        EXPECT_EQ(Query(kOptionsKey, "Options"), "REG_BINARY 434F4D31000000000000000000000000");
    }
}

TEST(PortListFromRegistry, ValueDataInOrderUntilOneDoesNotFit) {
    const std::string key = "HKCU\\SOFTWARE\\KMOR\\VarnokTest\\Ports";
    DeleteKey(key);
    Plant(key, "a", "REG_SZ", "COM1");
    Plant(key, "b", "REG_SZ", "COM10");
    Plant(key, "c", "REG_SZ", "COM2");
    // 200 characters are 402 bytes with the zero: more than the 256 bytes
    // of data a port name may have, so the list ends here.
    Plant(key, "d", "REG_SZ", std::string(200, 'X'));
    Plant(key, "e", "REG_SZ", "COM4");
    const auto names =
        RegistryValueTexts(RegistryRoot::CurrentUser, L"SOFTWARE\\KMOR\\VarnokTest\\Ports");
    EXPECT_EQ(names, (std::vector<std::wstring>{L"COM1", L"COM10", L"COM2"}));
    EXPECT_TRUE(
        RegistryValueTexts(RegistryRoot::CurrentUser, L"SOFTWARE\\KMOR\\NoSuchKey").empty());
    DeleteKey("HKCU\\SOFTWARE\\KMOR\\VarnokTest");
}

TEST(PortListFromRegistry, TheSystemsComPortsAreListed) {
    // Wine lists the COM ports it maps under HARDWARE\DEVICEMAP\SERIALCOMM,
    // as Windows lists those its drivers serve.
    VARNOK_REQUIRE_PORT(port, "VARNOK_UNIT_PORT");
    const auto names = SerialCommPortNames();
    EXPECT_NE(std::find(names.begin(), names.end(), std::wstring(port.begin(), port.end())),
              names.end())
        << RunCommand("reg query HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM");
}

TEST(PortDevices, APortsParameterKeyGivesItsPortAndLatencyTimer) {
    // A device's "Device Parameters" key as an adapter's driver leaves it,
    // planted where a test may write (through the API: reg would take a
    // second a value).
    const std::wstring test = L"SOFTWARE\\KMOR\\VarnokTest";
    const std::wstring path = test + L"\\Device Parameters";
    const auto text = [](const wchar_t* value) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(value);
        return std::vector<std::uint8_t>(bytes, bytes + (std::wcslen(value) + 1) * sizeof(wchar_t));
    };
    constexpr std::uint32_t kNumber = 4;  // REG_DWORD
    const std::vector<std::uint8_t> sixteen{16, 0, 0, 0};
    const std::vector<std::uint8_t> two{2, 0, 0, 0};
    struct Case {
        const char* what;
        bool port;           // PortName "COM5" planted
        std::uint32_t type;  // the type LatencyTimer is planted with; 0: none
        std::vector<std::uint8_t> latency;
        std::optional<std::uint32_t> expected;
    };
    const Case cases[] = {
        {"FTDI's driver as installed", true, kNumber, sixteen, 16u},
        {"set to 2 ms", true, kNumber, two, 2u},
        {"a driver without one", true, 0, {}, std::nullopt},
        {"text, not a number", true, kRegistryString, text(L"16"), std::nullopt},
        {"one byte", true, kRegistryBinary, {16}, std::nullopt},
        {"no port: not a port's device", false, kNumber, sixteen, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegDeleteTreeW(HKEY_CURRENT_USER, test.c_str());
        if (c.port) {
            ASSERT_TRUE(WriteRegistryValue(RegistryRoot::CurrentUser, path, L"PortName",
                                           kRegistryString, text(L"COM5")));
        }
        if (c.type != 0) {
            ASSERT_TRUE(WriteRegistryValue(RegistryRoot::CurrentUser, path, L"LatencyTimer", c.type,
                                           c.latency));
        }
        const auto device =
            PortDeviceFromKey(RegistryRoot::CurrentUser, path, L"USB Serial Port (COM5)");
        if (!c.port) {
            EXPECT_FALSE(device.has_value());
            continue;
        }
        ASSERT_TRUE(device.has_value());
        EXPECT_EQ(device->port, L"COM5");
        EXPECT_EQ(device->friendlyName, L"USB Serial Port (COM5)");
        EXPECT_EQ(device->latencyTimer, c.expected);
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, test.c_str());
    EXPECT_FALSE(PortDeviceFromKey(RegistryRoot::CurrentUser, path, L"").has_value());
}

}  // namespace
}  // namespace varnok::test
