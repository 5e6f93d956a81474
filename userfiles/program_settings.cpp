/*
 * Reads, writes and removes the program's own settings, each call through its own QSettings object
 * for the same organisation and application, with every key prefixed into the "Service/" group.
 */
#include "userfiles/program_settings.h"

#include <QSettings>

namespace varnok {

namespace {

constexpr char kOrganisation[] = "KMOR";
constexpr char kApplication[] = "Varnok";
constexpr char kGroup[] = "Service/";

}  // namespace

QVariant ProgramSetting(const QString& key, const QVariant& fallback) {
    const QSettings settings(kOrganisation, kApplication);
    return settings.value(kGroup + key, fallback);
}

bool SetProgramSetting(const QString& key, const QVariant& value) {
    QSettings settings(kOrganisation, kApplication);
    settings.setValue(kGroup + key, value);
    // Flushing at once makes status() report a failed write now, so the caller learns of it here.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

void RemoveProgramSetting(const QString& key) {
    QSettings settings(kOrganisation, kApplication);
    settings.remove(kGroup + key);
}

}  // namespace varnok
