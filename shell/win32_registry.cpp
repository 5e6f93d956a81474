/*
 * Reads, writes and lists registry values through the Win32 registry calls, with the root picked
 * by RegistryRoot. Each function holds its key in an OpenKey, which closes it when the function
 * returns by any path, so no handle outlives a call. ReadRegistryValue gives a value's type and
 * raw bytes up to the caller's capacity. RegistryValueTexts walks a key's values in index order
 * and keeps each one's data as text. SerialCommPortNames runs that on the key where Windows lists
 * the serial ports' names.
 */
#include <windows.h>

#include <algorithm>

#include "shell/registry.h"

namespace varnok {

namespace {

// RegEnumValueW takes the name buffer's length in characters, its zero included, and overwrites it
// with the length written.
constexpr DWORD kNameCharacters = 256;  // a value name of up to 255 characters and its zero
// A value with more data than this makes RegEnumValueW fail, which ends the listing at that value.
constexpr DWORD kDataBytes = 256;

// Any root other than CurrentUser maps to HKEY_LOCAL_MACHINE.
HKEY RootKey(RegistryRoot root) {
    return root == RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

// Owns an open key.
class OpenKey {
public:
    OpenKey() = default;
    ~OpenKey() {
        if (key != nullptr) {
            RegCloseKey(key);
        }
    }
    // Not copyable, so each handle has one owner and is closed once.
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    // The address that the open or create call writes the new handle into; a key left null by a
    // failed call is never closed.
    HKEY* Out() { return &key; }
    HKEY Get() const { return key; }

private:
    HKEY key = nullptr;
};

}  // namespace

std::optional<RegistryValue> ReadRegistryValue(RegistryRoot root, const std::wstring& keyPath,
                                               const std::wstring& valueName,
                                               std::size_t capacity) {
    OpenKey key;
    if (RegOpenKeyExW(RootKey(root), keyPath.c_str(), 0, KEY_READ, key.Out()) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    RegistryValue value;
    // The buffer starts at capacity bytes and is cut to the byte count the query reports, so a
    // 4-byte value read with capacity 256 comes back 4 bytes long.
    value.data.resize(capacity);
    DWORD type = 0;
    auto size = static_cast<DWORD>(capacity);
    // Fails with ERROR_MORE_DATA when the data is larger than the buffer.
    if (RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, &type, value.data.data(), &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.type = type;
    value.data.resize(size);
    return value;
}

bool WriteRegistryValue(RegistryRoot root, const std::wstring& keyPath,
                        const std::wstring& valueName, std::uint32_t type,
                        std::span<const std::uint8_t> data) {
    OpenKey key;
    // RegCreateKeyExW opens the key or creates it, missing parent keys included, so writing under
    // a path that does not exist yet can succeed.
    if (RegCreateKeyExW(RootKey(root), keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, key.Out(), nullptr) != ERROR_SUCCESS) {
        return false;
    }
    return RegSetValueExW(key.Get(), valueName.c_str(), 0, type, data.data(),
                          static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

std::vector<std::wstring> RegistryValueTexts(RegistryRoot root, const std::wstring& keyPath) {
    std::vector<std::wstring> texts;
    OpenKey key;
    if (RegOpenKeyExW(RootKey(root), keyPath.c_str(), 0, KEY_READ, key.Out()) != ERROR_SUCCESS) {
        return texts;
    }
    // Indices rise from zero until RegEnumValueW fails. Both lengths are reset on every pass
    // because the call overwrites them.
    for (DWORD index = 0;; ++index) {
        wchar_t name[kNameCharacters];
        DWORD nameLength = kNameCharacters;
        BYTE data[kDataBytes];
        DWORD dataSize = kDataBytes;
        if (RegEnumValueW(key.Get(), index, name, &nameLength, nullptr, nullptr, data, &dataSize) !=
            ERROR_SUCCESS) {
            break;  // past the last value, or one that does not fit
        }
        // The data is text of 16-bit characters, usually with its zero.
        std::wstring text(dataSize / sizeof(wchar_t), L'\0');
        // Only whole characters are copied. An odd byte count drops the last byte: 11 bytes give 5
        // characters, and 10 bytes are copied.
        std::copy_n(data, text.size() * sizeof(wchar_t), reinterpret_cast<BYTE*>(text.data()));
        // Cuts at the first zero. When there is none, find returns npos and min keeps the whole
        // text.
        text.resize(std::min(text.size(), text.find(L'\0')));
        texts.push_back(std::move(text));
    }
    return texts;
}

std::vector<std::wstring> SerialCommPortNames() {
    // Each value under this key holds a port's name, such as "COM5"; only the data is kept, not
    // the value names.
    return RegistryValueTexts(RegistryRoot::LocalMachine, L"HARDWARE\\DEVICEMAP\\SERIALCOMM");
}

}  // namespace varnok
