// The window at its smallest size in each view: every caption fits its
// control, no two controls of a group overlap, and the Settings group lies
// inside its panel. With VARNOK_SCREENSHOTS set to a folder, each view is
// also saved there as a PNG to look at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QSettings>
#include <QTest>

#include "shell/about_box.h"
#include "shell/main_form.h"
#include "tests/shell/qt_print.h"
#include "tests/shell/window_fixture.h"
#include "tests/support/frame_controls.h"
#include "tests/support/screenshot.h"

namespace varnok {
namespace {

using test::Controls;

using test::SaveScreenshot;

// Captions that need more room than their control has.
QStringList CutCaptions(const QWidget* root) {
    // Walks every descendant of root, since findChildren searches the whole tree, and returns the
    // objectNames of the cut ones in the order found; a widget with no name appears as an empty
    // string.
    QStringList cut;
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        // isVisible is false when the widget or any ancestor is hidden, so the controls of views
        // not shown right now are not measured.
        if (!widget->isVisible()) {
            continue;
        }
        // Only labels and buttons are measured, because their size hint follows their caption;
        // other widgets are not judged here.
        const bool captioned = qobject_cast<const QLabel*>(widget) != nullptr ||
                               qobject_cast<const QAbstractButton*>(widget) != nullptr;
        // Only widths are compared. A caption that is too tall for its control is not reported.
        if (captioned && widget->sizeHint().width() > widget->width()) {
            cut << widget->objectName();
        }
    }
    return cut;
}

// Pairs of visible children of `group` that overlap.
QStringList Overlaps(const QWidget* group) {
    // Only direct children are compared, because their geometries share the group's coordinates;
    // controls inside a nested frame are checked only when that frame is passed in itself. Each
    // unordered pair is tried once, since j starts at i + 1, and a hit is named "a/b" in child
    // order.
    QStringList pairs;
    const QList<QWidget*> children = group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (qsizetype i = 0; i < children.size(); ++i) {
        for (qsizetype j = i + 1; j < children.size(); ++j) {
            const QWidget* a = children[i];
            const QWidget* b = children[j];
            if (a->isVisible() && b->isVisible() && a->geometry().intersects(b->geometry())) {
                pairs << a->objectName() + "/" + b->objectName();
            }
        }
    }
    return pairs;
}

using WindowLook = test::WindowFixture;

// The assertion stops the test unless the frame is exactly the designed 800 x 600. On a smaller
// screen, where the window is bounded to the screen, nothing below is measured.
TEST_F(WindowLook, EveryViewFitsTheSmallestWindow) {
    TForm1 window(sock, clock);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(window.frameGeometry().size(), QSize(800, 600));

    // Triggering each menu action switches the window to that view, and all the checks below then
    // run on what that view shows.
    const std::pair<QAction*, const char*> views[] = {{Controls(window).N6, "information"},
                                                      {Controls(window).N7, "errors"},
                                                      {Controls(window).N8, "settings"}};
    for (const auto& [item, name] : views) {
        SCOPED_TRACE(name);
        item->trigger();
        EXPECT_EQ(CutCaptions(&window), QStringList());
        // Each pointer is cast to QWidget* so the braced list has one element type; Panel3 is a
        // QFrame, not a group box.
        for (const QWidget* group : {static_cast<QWidget*>(Controls(window).GroupBox1),
                                     static_cast<QWidget*>(Controls(window).GroupBox2),
                                     static_cast<QWidget*>(Controls(window).Panel3),
                                     static_cast<QWidget*>(Controls(window).GroupBox3),
                                     static_cast<QWidget*>(Controls(window).GroupBox8)}) {
            EXPECT_EQ(Overlaps(group), QStringList()) << group->objectName().toStdString();
        }
        SaveScreenshot(window, QString("varnok-") + name);
    }
    // Run after the loop, so the settings view is showing. The test compares rect(), in the
    // control's own coordinates, with geometry(), in its parent's, so it means "inside" only while
    // GroupBox3 is a child of Panel6 and GroupBox8 a child of GroupBox3.
    EXPECT_TRUE(Controls(window).Panel6->rect().contains(Controls(window).GroupBox3->geometry()));
    EXPECT_TRUE(
        Controls(window).GroupBox3->rect().contains(Controls(window).GroupBox8->geometry()));
}

// Requires the caption text, the buddy, right alignment and a place left of the control on the
// same row.
TEST_F(WindowLook, SettingsLabelsNameTheControlBesideThem) {
    TForm1 window(sock, clock);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Controls(window).N8->trigger();
    struct Pair {
        QLabel* label;
        QWidget* control;
        const char* caption;
    };
    const Pair pairs[] = {
        {Controls(window).Label7, Controls(window).Button5, "Настройка педали 1:"},
        {Controls(window).Label14, Controls(window).Button7, "Настройка педали 2:"},
        {Controls(window).Label1, Controls(window).Edit1, "Константа тахографа, имп/км:"},
        {Controls(window).Label2, Controls(window).Edit2, "Ограничение скорости, км/ч:"},
        {Controls(window).Label3, Controls(window).ComboBox3, "Передаточное отношение тахометра:"},
        {Controls(window).Label9, Controls(window).Edit3,
         "Коэффициент Kd регулятора частоты вращения (2000...5000):"},
        {Controls(window).Label10, Controls(window).Edit4,
         "Минимальные обороты холостого хода прогретого двигателя, об/мин (600...670):"},
        {Controls(window).Label11, Controls(window).Edit5,
         "Максимальная коррекция педали прогретого двигателя, %(12...18):"},
        {Controls(window).Label4, Controls(window).Edit8,
         "Коэффициент Kp регулятора положения рейки (3500...5500):"},
        {Controls(window).Label12, Controls(window).Edit6,
         "Текущее значение минимальных оборотов холостого хода, об/мин:"},
        {Controls(window).Label13, Controls(window).Edit7, "Текущее значение коррекции педали, %:"},
    };
    for (const auto& [label, control, caption] : pairs) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_EQ(label->text(), caption);
        EXPECT_EQ(label->buddy(), control);
        EXPECT_TRUE(label->alignment() & Qt::AlignRight);
        // Both boxes are mapped into window coordinates, because a label and its control need not
        // have the same parent.
        const QRect labelBox(label->mapTo(&window, QPoint()), label->size());
        const QRect controlBox(control->mapTo(&window, QPoint()), control->size());
        // QRect::right() is left + width - 1. A label at x 10 that is 100 wide has right 109, so a
        // control starting at 109 still passes.
        EXPECT_LE(labelBox.right(), controlBox.left()) << "the label stands left of its control";
        // A label centred at y 20 beside an edit centred at y 22 counts as the same row; at 23 it
        // fails.
        EXPECT_LE(std::abs(labelBox.center().y() - controlBox.center().y()), 2) << "same row";
    }
}

TEST_F(WindowLook, OtherViewsCoverTheGraphSurface) {
    TForm1 window(sock, clock);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QColor panelColour = Controls(window).Panel2->palette().color(QPalette::Window);
    // If the panel colour matched the graph's background, the pixel check below could not tell the
    // panel from the graph.
    ASSERT_NE(panelColour, Controls(window).GraphSurface->palette().color(QPalette::Base));

    // A point in the graph area that the Errors and Settings panels cover.
    const QPoint inGraphArea = Controls(window).GraphSurface->mapTo(&window, QPoint(250, 12));
    for (QAction* item : {Controls(window).N7, Controls(window).N8}) {
        SCOPED_TRACE(item->objectName().toStdString());
        item->trigger();
        // grab() renders at the device pixel ratio, so the logical point is scaled. At ratio 1.25
        // the window point (400, 80) is read at pixel (500, 100).
        const QImage shown = window.grab().toImage();
        const qreal ratio = shown.devicePixelRatio();
        EXPECT_EQ(shown.pixelColor((QPointF(inGraphArea) * ratio).toPoint()), panelColour);
    }
}

// The about box is shown on its own; the main window only supplies the two actions it is built
// with.
TEST_F(WindowLook, AboutBoxFitsItsFixedSize) {
    TForm1 window(sock, clock);
    TForm3 about(window.MakerSiteAction(), window.MakerMailAction());
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    EXPECT_EQ(CutCaptions(&about), QStringList());
    EXPECT_EQ(Overlaps(about.GroupBox2), QStringList());
    for (const QWidget* label :
         {static_cast<QWidget*>(about.Label1), static_cast<QWidget*>(about.Label4),
          static_cast<QWidget*>(about.Label5), static_cast<QWidget*>(about.Label6)}) {
        // contentsRect excludes the group's frame and title. The label geometries are in their
        // parent's coordinates, so the check holds its meaning while the labels are children of
        // GroupBox2.
        EXPECT_TRUE(about.GroupBox2->contentsRect().contains(label->geometry()))
            << label->objectName().toStdString();
    }
    SaveScreenshot(about, "varnok-about");
    about.hide();
}

}  // namespace
}  // namespace varnok
