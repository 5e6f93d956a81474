// Where the options record is kept between runs, one file per system:
//
// - Linux (options_store_qsettings.cpp): QSettings, organisation "KMOR",
//   application "Varnok", key "Options/Options", as a byte array in an INI
//   file in the user's configuration folder.
// - Windows (options_store_win32.cpp): the registry value "Options" of
//   HKEY_CURRENT_USER "SOFTWARE\KMOR\Varnok\Options", 16 bytes of type
//   REG_BINARY, through the Win32 registry API.
//
// A stored value that is not a byte array (REG_BINARY) of at most 16 bytes
// is not read: the port box then shows "COM1".
//
// Main thread only.
#pragma once

#include "shell/options_layout.h"

namespace varnok {

// Reads the stored record into `record`: false when there is none, it is not
// a byte array, or it is larger than 16 bytes (the record is then unchanged).
bool ReadOptionsRecord(OptionsRecord& record);
// Writes all 16 bytes; false when they could not be written.
bool WriteOptionsRecord(const OptionsRecord& record);

}  // namespace varnok
