// GraphTools: the keys, the mouse, the scroll bar and the context menu with
// which a user pauses the Information view graph, looks back over its
// history, chooses its span and its channels and reads its cursor. It
// drives an InformationGraph that keeps a history (EnableHistory); the
// window that makes it wires in what it cannot do itself: saving the
// picture and the data (SaveRequested) and keeping the hidden channels
// (HiddenChannelsChanged).
//
// The view becomes focusable (by Tab and by a click), with a dotted frame
// while it has the focus: the keys act only then, so they take nothing from
// the window's other controls.
//   Space          pause, or back to live
//   End            back to live
//   Home           the oldest values
//   Left, Right    the cursor to the previous or next value (pauses)
//   PgUp, PgDn     back or on by the span (pauses)
//   +, -           a shorter or a longer span
//   Ctrl+C         the picture to the clipboard
//   Menu, Shift+F10 the context menu
// The wheel scrolls back and on by a tenth of the span; a click on the plot
// pauses and puts the cursor there; a click on a channel's caption hides or
// shows it; the pointer over the plot shows the cursor.
//
// Main thread only. The graph and the view must outlive this object, or be
// destroyed with its parent.
#pragma once

#include <QObject>
#include <QPointer>

class QMenu;
class QScrollBar;
class QAction;
class QActionGroup;

namespace varnok {

class GraphView;
class InformationGraph;

class GraphTools : public QObject {
    Q_OBJECT

public:
    GraphTools(InformationGraph& graph, GraphView* view, QObject* parent = nullptr);
    ~GraphTools() override;

    // The scroll bar under the plot, shown while the picture is not the
    // live 24 s one.
    QScrollBar* ScrollBar() const { return scrollBar; }
    // The context menu (its items are brought up to date before it shows).
    QMenu* Menu() const { return menu; }
    QAction* PauseItem = nullptr;
    QAction* SaveItem = nullptr;
    QAction* CopyItem = nullptr;
    QList<QAction*> SpanItems;
    QList<QAction*> ChannelItems;

    void TogglePause();
    void ChooseSpan(int index);
    void ToggleChannel(int channel);
    // The picture shown, to the clipboard.
    void CopyPicture();
    // Everything shown agrees with the graph's state again.
    void Update();

signals:
    void SaveRequested();
    void HiddenChannelsChanged(unsigned mask);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool KeyPressed(int key, Qt::KeyboardModifiers modifiers);
    void Redraw();
    void UpdateMenu();
    void PlaceScrollBar();

    InformationGraph& graph;
    QPointer<GraphView> view;
    QScrollBar* scrollBar = nullptr;
    QMenu* menu = nullptr;
    QActionGroup* spanGroup = nullptr;
};

}  // namespace varnok
