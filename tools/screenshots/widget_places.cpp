// Loaded into the program with LD_PRELOAD by scripts/screenshots.sh. It
// presses nothing: the script types the shortcuts and clicks the buttons
// with the X server's mouse, as a user would. What the script cannot see
// from outside is where a button without a shortcut lies inside the window
// and whether the window has reached the state a picture should show, so
// every 100 ms this library writes both into the file named by
// VARNOK_PLACES_FILE (written beside it and renamed, so that a reader never
// sees half a report), one line each:
//
//   status TEXT                       a text shown in the status bar
//   window NAME VISIBLE XID           a top-level window and its X window
//   place NAME VISIBLE ENABLED X Y    a button's or field's centre, or a menu
//                                     command's, in screen pixels
//   box TEXT                          a message box shown, its text's first line
//   rows NAME COUNT                   the rows of a list
//   cell NAME ROW COLUMN TEXT         one cell of a list
//   adapter TEXT                      a line of the adapter check's result
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

namespace {

constexpr int kReportMs = 100;

QWidget* TopLevel(const char* name) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String(name)) return window;
    }
    return nullptr;
}

QString Place(const QString& name, bool visible, bool enabled, QPoint centre) {
    return QStringLiteral("place %1 %2 %3 %4 %5\n")
        .arg(name)
        .arg(visible ? 1 : 0)
        .arg(enabled ? 1 : 0)
        .arg(centre.x())
        .arg(centre.y());
}

QString ButtonPlace(const QWidget* window, const char* windowName, const char* buttonName) {
    const auto* button = window->findChild<QWidget*>(buttonName);
    if (button == nullptr) return {};
    return Place(QStringLiteral("%1.%2").arg(windowName, buttonName), button->isVisible(),
                 button->isEnabled(), button->mapToGlobal(button->rect().center()));
}

QString Report() {
    QString text;
    for (const char* name : {"Form1", "Form2", "Form3", "BackupsDialog", "AdapterCheckDialog"}) {
        const QWidget* window = TopLevel(name);
        if (window == nullptr) continue;
        text += QStringLiteral("window %1 %2 %3\n")
                    .arg(name)
                    .arg(window->isVisible() ? 1 : 0)
                    .arg(window->isVisible() ? window->winId() : 0);
    }
    if (const QWidget* main = TopLevel("Form1")) {
        if (const auto* bar = main->findChild<QStatusBar*>("StatusBar1")) {
            for (const QLabel* label : bar->findChildren<QLabel*>()) {
                if (!label->text().isEmpty() && label->isVisible())
                    text += QStringLiteral("status %1\n").arg(label->text());
            }
        }
        for (const char* button : {"Button1", "Button2", "Button5", "SpeedButton2"}) {
            text += ButtonPlace(main, "Form1", button);
        }
        // The graph: a point 60 % across its area and halfway down, in its plot.
        if (const auto* graph = main->findChild<QWidget*>("GraphArea")) {
            text += Place("Form1.GraphArea", graph->isVisible(), graph->isEnabled(),
                          graph->mapToGlobal(QPoint(graph->width() * 6 / 10, graph->height() / 2)));
        }
        // "О программе" is a command on the menu bar itself, not a widget;
        // "Сервис" is a menu there, whose commands have places while it is open.
        if (const auto* bar = main->findChild<QMenuBar*>()) {
            for (QAction* item : bar->actions()) {
                const QString name =
                    item->menu() != nullptr ? item->menu()->objectName() : item->objectName();
                if (name != QLatin1String("N3") && name != QLatin1String("ServiceMenu")) continue;
                const QRect place = bar->actionGeometry(item);
                text += Place("Form1." + name, bar->isVisible() && !place.isEmpty(),
                              item->isEnabled(), bar->mapToGlobal(place.center()));
            }
        }
        if (const auto* menu = main->findChild<QMenu*>("ServiceMenu"); menu && menu->isVisible()) {
            for (QAction* item : menu->actions()) {
                if (item->objectName().isEmpty()) continue;
                const QRect place = menu->actionGeometry(item);
                text += Place("Form1." + item->objectName(), !place.isEmpty(), item->isEnabled(),
                              menu->mapToGlobal(place.center()));
            }
        }
        for (const char* list : {"ListView1", "ListView5"}) {
            const auto* view = main->findChild<QTreeWidget*>(list);
            if (view == nullptr) continue;
            text += QStringLiteral("rows %1 %2\n").arg(list).arg(view->topLevelItemCount());
            for (int row = 0; row < view->topLevelItemCount(); ++row) {
                for (int column = 0; column < view->columnCount(); ++column) {
                    text += QStringLiteral("cell %1 %2 %3 %4\n")
                                .arg(list)
                                .arg(row)
                                .arg(column)
                                .arg(view->topLevelItem(row)->text(column));
                }
            }
        }
    }
    if (const QWidget* dialog = TopLevel("Form2")) {
        for (const char* button : {"Button2", "Button3"})
            text += ButtonPlace(dialog, "Form2", button);
    }
    if (const QWidget* about = TopLevel("Form3")) text += ButtonPlace(about, "Form3", "Button1");
    // The adapter check's result, a line of the report for each of its lines.
    if (const QWidget* check = TopLevel("AdapterCheckDialog")) {
        if (const auto* result = check->findChild<QPlainTextEdit*>("AdapterCheckText")) {
            for (const QString& line : result->toPlainText().split(u'\n', Qt::SkipEmptyParts))
                text += QStringLiteral("adapter %1\n").arg(line);
        }
    }
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (const auto* box = qobject_cast<const QMessageBox*>(window); box && box->isVisible()) {
            text += QStringLiteral("box %1\n").arg(box->text().section(u'\n', 0, 0));
        }
    }
    return text;
}

// Owned by the application object, so it goes with it.
class WidgetPlaces : public QObject {
public:
    explicit WidgetPlaces(QObject* application)
        : QObject(application), path(qEnvironmentVariable("VARNOK_PLACES_FILE")) {
        if (path.isEmpty()) return;
        timer.setInterval(kReportMs);
        QObject::connect(&timer, &QTimer::timeout, [this] { Write(); });
        timer.start();
    }

private:
    void Write() {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(Report().toUtf8());
        file.commit();
    }

    QString path;
    QTimer timer;
};

// Runs when the program constructs its application object.
void Start() {
    new WidgetPlaces(QCoreApplication::instance());
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Start)
