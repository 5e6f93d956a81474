#include "shell/options_record.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QStringEncoder>

namespace varnok {

namespace {

constexpr char kCodePage[] = "windows-1251";

}  // namespace

QString PortNameText(const OptionsRecord& record) {
    const std::string bytes = StoredPortName(record);
    QStringDecoder decode(kCodePage);
    return decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

bool StorePortNameText(OptionsRecord& record, const QString& name) {
    QStringEncoder encode(kCodePage);
    const QByteArray bytes = encode(name);
    // A character the code page lacks comes back as a substitute; such a
    // name would reopen as another name, so it is not stored.
    QStringDecoder decode(kCodePage);
    if (encode.hasError() || QString(decode(bytes)) != name) {
        return false;
    }
    return StorePortName(record, std::string_view(bytes.constData(), bytes.size()));
}

}  // namespace varnok
