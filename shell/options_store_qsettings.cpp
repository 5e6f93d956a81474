/*
 * Keeps the options record in QSettings as one byte array under a fixed organisation, application
 * and key. Each call builds its own QSettings object on these same names, so reads and writes
 * reach the same store.
 */
#include <QByteArray>
#include <QSettings>
#include <QVariant>

#include "shell/options_store.h"

namespace varnok {

namespace {

constexpr char kOrganisation[] = "KMOR";
constexpr char kApplication[] = "Varnok";
constexpr char kKey[] = "Options/Options";

}  // namespace

bool ReadOptionsRecord(OptionsRecord& record) {
    QSettings settings(kOrganisation, kApplication);
    const QVariant value = settings.value(kKey);
    // Any type other than a byte array is refused, and the record is then left exactly as it was.
    if (value.typeId() != QMetaType::QByteArray) {
        return false;
    }
    const QByteArray stored = value.toByteArray();
    return LoadStoredValue(record,
                           std::span(reinterpret_cast<const std::uint8_t*>(stored.constData()),
                                     static_cast<std::size_t>(stored.size())));
}

bool WriteOptionsRecord(const OptionsRecord& record) {
    QSettings settings(kOrganisation, kApplication);
    settings.setValue(kKey, QByteArray(reinterpret_cast<const char*>(record.data()),
                                       static_cast<qsizetype>(record.size())));
    // sync() before status() makes a failed write show up in this call's result.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

}  // namespace varnok
