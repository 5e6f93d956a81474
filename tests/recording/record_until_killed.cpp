// A program that records until it is killed, for the test of a recording
// cut short by a crash: the 1.4 window, offscreen, on the real link object,
// connected to the unit's port, recording into a folder of the test's.
//
//   record_until_killed PORT DOCUMENTS-FOLDER SETTINGS-FOLDER
//
// Prints the recording's path on its first line of output once it runs,
// then serves its window until a signal ends it.
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <cstdio>

#include "link/csock.h"
#include "link/posix_serial_channel.h"
#include "shell/main_form.h"
#include "userfiles/user_folders.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: record_until_killed PORT DOCUMENTS-FOLDER SETTINGS-FOLDER\n");
        return 2;
    }
    QApplication application(argc, argv);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, argv[3]);
    varnok::SetDocumentsFolder(argv[2]);

    varnok::Link link;
    varnok::PosixSerialChannel channel(link);
    varnok::SteadyClock clock;
    varnok::CSock sock(link, channel, clock);
    varnok::TForm1 form(sock, clock);
    form.show();
    form.findChild<QComboBox*>("ComboBox1")->setEditText(argv[1]);
    form.findChild<QPushButton*>("Button1")->click();
    if (form.isConnected == 0) {
        std::fprintf(stderr, "record_until_killed: no connect\n");
        return 3;
    }
    form.RecordItem->trigger();
    if (!form.ValueRecorder().Recording()) {
        std::fprintf(stderr, "record_until_killed: no recording\n");
        return 4;
    }
    std::printf("%s\n", form.ValueRecorder().FilePath().toLocal8Bit().constData());
    std::fflush(stdout);
    return application.exec();
}
