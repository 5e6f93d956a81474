// The adapter tools in the 1.4 window, while disconnected: "Найти блок"
// tries every port of the port box's list and puts the first one whose
// unit answers into the box; "Проверка адаптера..." describes the port in
// the box and probes it (adapter/).
#include "adapter/adapter_check.h"
#include "adapter/adapter_check_dialog.h"
#include "adapter/find_unit_dialog.h"
#include "settings/message_box.h"
#include "shell/main_form.h"

namespace varnok {

void TForm1::BuildAdapterTools() {
    FindUnitItem = AddServiceItem(QStringLiteral("Найти &блок"), "FindUnitItem");
    connect(FindUnitItem, &QAction::triggered, this, &TForm1::FindUnitItemClick);
    AdapterCheckItem = AddServiceItem(QStringLiteral("Проверка &адаптера..."), "AdapterCheckItem");
    connect(AdapterCheckItem, &QAction::triggered, this, &TForm1::AdapterCheckItemClick);
}

void TForm1::EnableAdapterTools(bool on) {
    FindUnitItem->setEnabled(on);
    AdapterCheckItem->setEnabled(on);
}

void TForm1::FindUnitItemClick() {
    if (isConnected != 0) {
        return;
    }
    // The ports as the list shows them when it drops down.
    ComboBox1DropDown();
    std::vector<std::string> ports;
    for (int i = 0; i < ComboBox1->count(); ++i) {
        ports.push_back(ComboBox1->itemText(i).toStdString());
    }
    FindUnitDialog dialog(std::move(ports), clock, this);
    dialog.exec();
    const FindResult& result = dialog.Result();
    if (!result.found.empty()) {
        ComboBox1->setEditText(QString::fromStdString(result.found));
        return;
    }
    if (result.cancelled) {
        return;
    }
    ShowMessageBox(this, MessageBoxRequest{QMessageBox::Information, QStringLiteral("Поиск блока"),
                                           QString::fromStdString(NotFoundText(result))});
}

void TForm1::AdapterCheckItemClick() {
    if (isConnected != 0) {
        return;
    }
    const std::string port = ComboBox1->currentText().trimmed().toStdString();
    AdapterCheckDialog dialog(port, ReadAdapterDevice(port), clock, this);
    dialog.exec();
    // A later failed connect on this port is judged with what was seen.
    if (dialog.Echoes().has_value()) {
        NoteAdapterEcho(QString::fromStdString(port), *dialog.Echoes());
    }
}

}  // namespace varnok
