// The 1.4 window's own menu, "Сервис": what this release adds to the
// design, between "Окно" and "О программе". The design's menus stay as
// they are.
#include <QMenuBar>

#include "shell/main_form.h"

namespace varnok {

void TForm1::BuildServiceMenu() {
    ServiceMenu = new QMenu("Се&рвис", this);
    ServiceMenu->setObjectName("ServiceMenu");
    menuBar()->insertMenu(N3, ServiceMenu);
    serviceOptionsSeparator = ServiceMenu->addSeparator();
    ProgramOptionsItem = ServiceMenu->addAction("&Параметры...");
    ProgramOptionsItem->setObjectName("ProgramOptionsItem");
    connect(ProgramOptionsItem, &QAction::triggered, this, &TForm1::ProgramOptionsItemClick);
}

QAction* TForm1::AddServiceItem(const QString& caption, const char* name,
                                const QKeySequence& keys) {
    auto* item = new QAction(caption, ServiceMenu);
    item->setObjectName(name);
    item->setShortcut(keys);
    ServiceMenu->insertAction(serviceOptionsSeparator, item);
    return item;
}

void TForm1::ProgramOptionsItemClick() {
    if (programOptions == nullptr) {
        programOptions = new ProgramOptionsDialog(this);
    }
    programOptions->Load();
    programOptions->exec();
}

}  // namespace varnok
