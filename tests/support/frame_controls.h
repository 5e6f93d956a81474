// FrameControls: the main window's controls as a test or a benchmark finds
// them, by their objectNames, the way a user or a screen reader does. The
// window keeps its controls to itself; a test takes this view of it where it
// needs one (Controls(window).Button1).
//
// The members carry the window's member names; each is found by its
// objectName, which is the same but for GraphSurface ("GraphArea").
//
// A control that a window of either build always has and that cannot be
// found throws, naming it; the controls of one build only (the connect
// items, the Kp field, the calibration state, the speed limiter's list or
// check box) are null where the window has none.
#pragma once

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>
#include <stdexcept>
#include <string>

#include "graph/graph_view.h"
#include "shell/align_panel.h"
#include "shell/port_list.h"

namespace varnok::test {

// The constructor looks up every control at once, so building the view throws on the first
// required control that is missing, before any member is read. The pointers are not owned; they
// point into the window and are usable only while it lives.
struct FrameControls {
    // The lookups do not depend on one another; their order only decides which missing control the
    // exception names first.
    explicit FrameControls(const QWidget& window) {
        Find(window, "ClientArea", ClientArea);
        Find(window, "Panel2", Panel2);
        Find(window, "GroupBox1", GroupBox1);
        Find(window, "ComboBox1", ComboBox1);
        Find(window, "Button1", Button1);
        Find(window, "GroupBox2", GroupBox2);
        Find(window, "SpeedButton1", SpeedButton1);
        Find(window, "SpeedButton2", SpeedButton2);
        Find(window, "SpeedButton3", SpeedButton3);
        Find(window, "ViewButtons", ViewButtons);
        Find(window, "Panel1", Panel1);
        Find(window, "ListView5", ListView5);
        Find(window, "Splitter3", Splitter3);
        Find(window, "PageControl2", PageControl2);
        Find(window, "TabSheet6", TabSheet6);
        Find(window, "TabSheet7", TabSheet7);
        Find(window, "TabSheet8", TabSheet8);
        Find(window, "ListView2", ListView2);
        Find(window, "ListView3", ListView3);
        Find(window, "ListView4", ListView4);
        Find(window, "Splitter1", Splitter1);
        // This is the one member whose objectName differs from its name.
        Find(window, "GraphArea", GraphSurface);
        Find(window, "Panel5", Panel5);
        Find(window, "Panel3", Panel3);
        Find(window, "Button2", Button2);
        Find(window, "Button3", Button3);
        Find(window, "ListView1", ListView1);
        Find(window, "Panel6", Panel6);
        Find(window, "GroupBox3", GroupBox3);
        Find(window, "Label7", Label7);
        Find(window, "Button5", Button5);
        // FindOptional leaves the member null when no object of that name and type exists. A test
        // using one of these must check for null first.
        FindOptional(window, "Label8", Label8);
        Find(window, "Label14", Label14);
        Find(window, "Button7", Button7);
        FindOptional(window, "Label15", Label15);
        Find(window, "CheckBox5", CheckBox5);
        Find(window, "Label1", Label1);
        Find(window, "Edit1", Edit1);
        Find(window, "Label2", Label2);
        Find(window, "Edit2", Edit2);
        FindOptional(window, "CheckBox6", CheckBox6);
        FindOptional(window, "ComboBox2", ComboBox2);
        Find(window, "Label3", Label3);
        Find(window, "ComboBox3", ComboBox3);
        Find(window, "CheckBox1", CheckBox1);
        Find(window, "CheckBox2", CheckBox2);
        Find(window, "CheckBox3", CheckBox3);
        Find(window, "CheckBox4", CheckBox4);
        Find(window, "GroupBox8", GroupBox8);
        Find(window, "Label9", Label9);
        Find(window, "Edit3", Edit3);
        Find(window, "Label10", Label10);
        Find(window, "Edit4", Edit4);
        Find(window, "Label11", Label11);
        Find(window, "Edit5", Edit5);
        FindOptional(window, "Label4", Label4);
        FindOptional(window, "Edit8", Edit8);
        Find(window, "Label12", Label12);
        Find(window, "Edit6", Edit6);
        Find(window, "Label13", Label13);
        Find(window, "Edit7", Edit7);
        Find(window, "Button4", Button4);
        Find(window, "StatusBar1", StatusBar1);
        Find(window, "N1", N1);
        FindOptional(window, "N4", N4);
        FindOptional(window, "N9", N9);
        FindOptional(window, "N10", N10);
        Find(window, "N5", N5);
        Find(window, "N2", N2);
        Find(window, "ViewItems", ViewItems);
        Find(window, "N6", N6);
        Find(window, "N7", N7);
        Find(window, "N8", N8);
        Find(window, "N3", N3);
    }

    // Every member starts null, and the constructor overwrites each one, either with the control
    // found or, for the optional ones, with null again.
    AlignPanel* ClientArea = nullptr;
    QFrame* Panel2 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    PortComboBox* ComboBox1 = nullptr;
    QPushButton* Button1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    // ViewButtons and ViewItems are groups, not widgets, and the menu items are actions; searching
    // for QObject rather than QWidget is what lets these be found too.
    QButtonGroup* ViewButtons = nullptr;
    AlignPanel* Panel1 = nullptr;
    QTreeWidget* ListView5 = nullptr;
    SplitterHandle* Splitter3 = nullptr;
    QTabWidget* PageControl2 = nullptr;
    QWidget* TabSheet6 = nullptr;
    QWidget* TabSheet7 = nullptr;
    QWidget* TabSheet8 = nullptr;
    QTreeWidget* ListView2 = nullptr;
    QTreeWidget* ListView3 = nullptr;
    QTreeWidget* ListView4 = nullptr;
    SplitterHandle* Splitter1 = nullptr;
    GraphView* GraphSurface = nullptr;
    QFrame* Panel5 = nullptr;
    QFrame* Panel3 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QFrame* Panel6 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QLabel* Label7 = nullptr;
    QPushButton* Button5 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label14 = nullptr;
    QPushButton* Button7 = nullptr;
    QLabel* Label15 = nullptr;
    QCheckBox* CheckBox5 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QCheckBox* CheckBox6 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* ComboBox3 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QCheckBox* CheckBox4 = nullptr;
    QGroupBox* GroupBox8 = nullptr;
    QLabel* Label9 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLabel* Label10 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QLabel* Label11 = nullptr;
    QLineEdit* Edit5 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* Edit8 = nullptr;
    QLabel* Label12 = nullptr;
    QLineEdit* Edit6 = nullptr;
    QLabel* Label13 = nullptr;
    QLineEdit* Edit7 = nullptr;
    QPushButton* Button4 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QMenu* N1 = nullptr;
    QAction* N4 = nullptr;
    QAction* N9 = nullptr;
    QAction* N10 = nullptr;
    QAction* N5 = nullptr;
    QMenu* N2 = nullptr;
    QActionGroup* ViewItems = nullptr;
    QAction* N6 = nullptr;
    QAction* N7 = nullptr;
    QAction* N8 = nullptr;
    QAction* N3 = nullptr;

private:
    // findChild searches all descendants by objectName. When several objects share a name, Qt
    // returns the least deeply nested one, and among equals it does not say which. dynamic_cast
    // turns both "not found" and "found but of another type" into null.
    template <typename Control>
    static void FindOptional(const QWidget& window, const char* name, Control*& control) {
        control = dynamic_cast<Control*>(window.findChild<QObject*>(QString::fromLatin1(name)));
    }

    // Either kind of miss makes Find throw std::logic_error, e.g. "the window has no control named
    // Button5".
    template <typename Control>
    static void Find(const QWidget& window, const char* name, Control*& control) {
        FindOptional(window, name, control);
        if (control == nullptr) {
            throw std::logic_error(std::string("the window has no control named ") + name);
        }
    }
};

// Returned by value. Each call repeats every lookup, so Controls(window).X written several times
// searches the window each time, and it also sees controls created since the last call.
inline FrameControls Controls(const QWidget& window) {
    return FrameControls(window);
}

}  // namespace varnok::test
