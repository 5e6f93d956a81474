// Screenshots of windows under test, for the README and for a look by eye.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QWidget>

namespace varnok::test {

// With VARNOK_SCREENSHOTS set to a folder, saves what the window shows
// there as <name>.png, at the window's device pixel ratio.
inline void SaveScreenshot(QWidget& window, const QString& name) {
    const QString folder = qEnvironmentVariable("VARNOK_SCREENSHOTS");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        EXPECT_TRUE(window.grab().save(QDir(folder).filePath(name + ".png")));
    }
}

}  // namespace varnok::test
