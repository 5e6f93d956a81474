// The Windows registry as the options record and the port list use it:
// read one value, write one value, list the string data of a key's values.
// Plain Win32, no Qt; built only for Windows.
//
// Main thread only (the registry itself may be shared with other programs).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace varnok {

enum class RegistryRoot { CurrentUser, LocalMachine };

// Value types, as the registry numbers them.
inline constexpr std::uint32_t kRegistryString = 1;  // REG_SZ
inline constexpr std::uint32_t kRegistryBinary = 3;  // REG_BINARY

struct RegistryValue {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

// Opens the key for reading and reads the value, if its data fits
// `capacity` bytes. Nothing when the key or value is missing, access is
// refused or the data is larger. The key is closed in every case.
std::optional<RegistryValue> ReadRegistryValue(RegistryRoot root, const std::wstring& keyPath,
                                               const std::wstring& valueName, std::size_t capacity);

// Creates the key with its missing parents, or opens it, and stores the
// value with the given type. True when both steps succeeded.
bool WriteRegistryValue(RegistryRoot root, const std::wstring& keyPath,
                        const std::wstring& valueName, std::uint32_t type,
                        std::span<const std::uint8_t> data);

// The data of the key's values as text, in the registry's order; the values'
// names are not used. A value whose name is longer than 255 characters or
// whose data is larger than 256 bytes ends the list there. Empty when the
// key cannot be opened.
std::vector<std::wstring> RegistryValueTexts(RegistryRoot root, const std::wstring& keyPath);

// The COM ports Windows knows: the data of the values of HKEY_LOCAL_MACHINE
// "HARDWARE\DEVICEMAP\SERIALCOMM" ("COM1", "COM3"), in the registry's order.
std::vector<std::wstring> SerialCommPortNames();

}  // namespace varnok
