#include "shell/options_record.h"

#include <string>

#include "livedata/session_text.h"

namespace varnok {

// The code page conversions are the program's own table rather than a Qt
// codec: Qt finds "windows-1251" only through ICU, which the Windows build
// of Qt is made without.

QString PortNameText(const OptionsRecord& record) {
    return QString::fromStdString(Cp1251ToUtf8(StoredPortName(record)));
}

bool StorePortNameText(OptionsRecord& record, const QString& name) {
    const std::string utf8 = name.toStdString();
    const std::string bytes = Utf8ToCp1251(utf8);
    // A character the code page lacks comes back as "?"; such a name would
    // reopen as another name, so it is not stored.
    if (Cp1251ToUtf8(bytes) != utf8) {
        return false;
    }
    return StorePortName(record, bytes);
}

}  // namespace varnok
