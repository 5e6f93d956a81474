// A recording file on disk, read as the program reads one.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <string_view>

#include "recording/recording_file.h"

namespace varnok::test {

inline Recording ReadRecordingFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot open " << path.toStdString();
        return {};
    }
    const QByteArray bytes = file.readAll();
    return ReadRecording(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace varnok::test
