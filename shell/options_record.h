// The options record as the main window uses it: its layout and storage
// (options_layout.h, options_store.h) and the port name as text.
//
// Main thread only.
#pragma once

#include <QString>

#include "shell/options_layout.h"
#include "shell/options_store.h"

namespace varnok {

// The port name as text, and text to port name bytes (false when the text
// has characters outside Windows-1251).
QString PortNameText(const OptionsRecord& record);
bool StorePortNameText(OptionsRecord& record, const QString& name);

}  // namespace varnok
