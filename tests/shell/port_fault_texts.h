// A connect whose port cannot be opened, in either build's main window, for
// each way a port is kept from a user (tests/support/port_fault.h): the
// status bar keeps its designed text and shows the reason right beside it,
// after a dash.
// Root opens some of these ports all the same: call it with the rights of a
// user (tests/support/user_rights.h).
#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <string>
#include <utility>

#include "shell/main_frame.h"
#include "tests/shell/qt_print.h"
#include "tests/support/frame_controls.h"
#include "tests/support/port_fault.h"

namespace varnok::test {

// Tries each fault made on `slavePath`, then leaves `slavePath` in the port box.
inline void ExpectEveryPortFaultExplained(varnok::MainFrame& form, const std::string& slavePath) {
    const std::pair<PortFault::Kind, QString> cases[] = {
        {PortFault::Missing, "— порт не найден"},
        {PortFault::NoPermission,
         "— нет доступа к порту: добавьте пользователя в группу dialout и войдите в систему "
         "заново"},
        {PortFault::HeldByAnother, "— порт занят другой программой"},
        {PortFault::NotATerminal, "— не удалось открыть порт"},
    };
    const auto* reason = Controls(form).StatusBar1->findChild<QLabel*>("StatusReason");
    ASSERT_NE(reason, nullptr);
    for (const auto& [kind, text] : cases) {
        SCOPED_TRACE(PortFault::Name(kind));
        PortFault fault(kind, slavePath);
        Controls(form).ComboBox1->setEditText(QString::fromStdString(fault.Path()));
        Controls(form).Button1->click();
        EXPECT_EQ(form.isConnected, 0);
        EXPECT_EQ(Controls(form).Button1->text(), "Подключить");
        EXPECT_EQ(form.StatusText(), "Отключен: ошибка подключения");
        EXPECT_EQ(form.StatusReason(), text);
        EXPECT_TRUE(reason->isVisible());
        // Whole at the window's designed width.
        Controls(form).StatusBar1->layout()->activate();
        EXPECT_GE(reason->width(), reason->sizeHint().width()) << form.width();
    }
    Controls(form).ComboBox1->setEditText(QString::fromStdString(slavePath));
}

}  // namespace varnok::test
