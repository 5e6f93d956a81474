// Texts of the connect: the status line and the firmware version taken from
// the unit's identification.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "link/connect_report.h"
#include "link/serial_channel.h"

namespace varnok {

// The status bar's connection texts; "Подключен: " is followed by the
// unit's identification, or by kUnknownDevice when it gave none.
inline constexpr std::string_view kDisconnectedText = "Отключен";
inline constexpr std::string_view kConnectFailedText = "Отключен: ошибка подключения";
inline constexpr std::string_view kConnectedText = "Подключен: ";
inline constexpr std::string_view kUnknownDevice = "Неизвестное устройство!";
// Beside "Отключен" when a change of the user's could not be written to the
// unit before the session ended.
inline constexpr std::string_view kChangesNotWrittenText = "изменения не записаны в блок";

// Why the port could not be opened, as the status bar shows it beside the
// connection error; empty for None. The hint about the group is for Linux,
// where a USB adapter's port belongs to the group dialout; on Windows a
// port is never refused for want of rights, only because it is in use.
std::string_view PortErrorText(PortError error);

// Why a connect failed after the port had opened, as the status bar shows
// it beside the connection error: what the line showed and what to check.
// Empty for None and PortNotOpened (PortErrorText says that).
std::string ConnectFaultText(const ConnectDiagnosis& diagnosis);

// Beside "Отключен" when the unit fell silent during a session: the time of
// day, "ЧЧ:ММ:СС", when it was last heard.
std::string LinkLostText(std::string_view timeOfDay);

// The number in characters 21 to 23 (counted from 1) of the identification,
// read the way atol reads a string: leading blanks, an optional sign, digits
// up to the first other character; no digits, or a text shorter than 21
// characters, give 0. Kept as an unsigned 16-bit value. Positions are byte
// positions of the unit's own text.
std::uint16_t FirmwareVersion(std::string_view identification);

// The unit's text (Windows-1251, the unit's code page) as UTF-8, up to its
// first zero byte.
std::string Cp1251ToUtf8(std::string_view text);
// And back; characters the code page lacks become "?".
std::string Utf8ToCp1251(std::string_view text);

// The unit itself, firmware aside: the identification up to its firmware
// version (its first 20 bytes, the answer's option byte 80 left out,
// trailing blanks dropped), which stays when the unit's firmware changes;
// the whole text when it is shorter. Windows-1251 bytes.
std::string UnitName(std::string_view identification);
// The identification as the user reads it: UTF-8, the answer's option byte
// 80 and control characters left out.
std::string IdentificationText(std::string_view identification);

// Units below this version hold the tachograph constant in units of 8 pulses.
inline constexpr std::uint16_t kTachographUnitsVersion = 276;

}  // namespace varnok
