// Modal windows under test: a dialog or message box runs its own event
// loop, so the test looks at it from a timer that fires inside that loop.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace varnok::test {

// Runs `inside` once the modal window that `open` shows is up, then returns
// after `open` has returned. `inside` must close the window.
inline void WithModal(const std::function<void()>& open,
                      const std::function<void(QWidget&)>& inside) {
    bool ran = false;
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        ran = true;
        inside(*modal);
    });
    open();
    EXPECT_TRUE(ran);
}

}  // namespace varnok::test
