/*
 * Lists the present COM port devices through SetupAPI, with each one's port, friendly name and
 * latency timer. SerialPortDevices enumerates devices with the COM port interface and opens each
 * device's hardware key. It passes that key, with the friendly name, to DeviceFromKey, which keeps
 * a device only when the key names a port. PortDeviceFromKey runs the same DeviceFromKey on a key
 * given by path, so both paths apply one rule. Text is read into zeroed 256-character buffers that
 * keep their last character free for a closing zero.
 */
#include <windows.h>
// setupapi.h needs windows.h first.
#include <setupapi.h>

#include <algorithm>

#include "shell/serial_devices.h"

namespace varnok {

namespace {

// The COM port device interface; mingw-w64's headers lack it.
constexpr GUID kComPortInterface = {
    0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

// A text of up to 255 characters fits. A longer value makes the read fail and counts as missing.
constexpr std::size_t kTextCharacters = 256;

// A text value of the key, without its zero; nothing when it is missing or
// not text.
std::optional<std::wstring> TextValue(HKEY key, const wchar_t* name) {
    wchar_t text[kTextCharacters] = {};
    DWORD type = 0;
    DWORD size = sizeof text - sizeof(wchar_t);  // room for a zero the value may lack
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        return std::nullopt;
    }
    std::wstring value(text, size / sizeof(wchar_t));
    // Cuts at the first zero within the reported bytes. When there is none, find gives npos and
    // min keeps the whole text.
    value.resize(std::min(value.size(), value.find(L'\0')));
    return value;
}

std::optional<std::uint32_t> NumberValue(HKEY key, const wchar_t* name) {
    DWORD number = 0;
    DWORD type = 0;
    DWORD size = sizeof number;
    // Only a REG_DWORD of exactly four bytes counts. Any other type gives nothing, and longer data
    // makes the call fail.
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof number) {
        return std::nullopt;
    }
    return number;
}

std::optional<SerialPortDevice> DeviceFromKey(HKEY key, std::wstring friendlyName) {
    std::optional<std::wstring> port = TextValue(key, L"PortName");
    // A key whose PortName is missing, not REG_SZ, too long or empty gives no device, whatever
    // else it holds.
    if (!port || port->empty()) {
        return std::nullopt;
    }
    // The latency timer stays empty when the driver keeps no such value or it is not a 4-byte
    // REG_DWORD.
    return SerialPortDevice{std::move(*port), std::move(friendlyName),
                            NumberValue(key, L"LatencyTimer")};
}

// Gives an empty name when the property is missing, too long for the buffer or not REG_SZ. The
// last character of the zeroed buffer is never written, so the name always ends in a zero.
std::wstring FriendlyName(HDEVINFO devices, SP_DEVINFO_DATA& device) {
    wchar_t name[kTextCharacters] = {};
    DWORD type = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_FRIENDLYNAME, &type,
                                           reinterpret_cast<BYTE*>(name),
                                           sizeof name - sizeof(wchar_t), nullptr) ||
        type != REG_SZ) {
        return {};
    }
    return name;
}

}  // namespace

std::vector<SerialPortDevice> SerialPortDevices() {
    std::vector<SerialPortDevice> found;
    // DIGCF_DEVICEINTERFACE makes the GUID an interface class, and DIGCF_PRESENT leaves out
    // devices that are not attached.
    const HDEVINFO devices = SetupDiGetClassDevsW(&kComPortInterface, nullptr, nullptr,
                                                  DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (devices == INVALID_HANDLE_VALUE) {
        return found;
    }
    SP_DEVINFO_DATA device{};
    // SetupDiEnumDeviceInfo needs cbSize set to the structure's size before the first call.
    device.cbSize = sizeof device;
    // The loop ends at the first index that SetupDiEnumDeviceInfo rejects, which is past the last
    // device.
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        // The device's own key ("Device Parameters"): its port and its
        // driver's settings.
        const HKEY key =
            SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        // SetupDiOpenDevRegKey reports failure with INVALID_HANDLE_VALUE, not null. A device
        // without a readable key is skipped.
        if (key == INVALID_HANDLE_VALUE) {
            continue;
        }
        // The friendly name is read for every device, even one that DeviceFromKey then drops for
        // lacking a port.
        if (auto port = DeviceFromKey(key, FriendlyName(devices, device))) {
            found.push_back(std::move(*port));
        }
        RegCloseKey(key);
    }
    SetupDiDestroyDeviceInfoList(devices);
    return found;
}

std::optional<SerialPortDevice> PortDeviceFromKey(RegistryRoot root, const std::wstring& keyPath,
                                                  std::wstring friendlyName) {
    HKEY key = nullptr;
    // The same root mapping as in the registry code: anything other than CurrentUser is
    // HKEY_LOCAL_MACHINE.
    if (RegOpenKeyExW(root == RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE,
                      keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    auto port = DeviceFromKey(key, std::move(friendlyName));
    // The key is closed whether or not it named a port.
    RegCloseKey(key);
    return port;
}

}  // namespace varnok
