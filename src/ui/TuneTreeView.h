#pragma once

#include <QTreeView>
#include <functional>

namespace marlquist {

// The tree control of the window: one column without a header, several nodes selectable with
// Ctrl-click and Shift-click, no editing, dotted lines with expand boxes whatever the desktop
// style, and the full caption as a tool tip when the row is too narrow for it.
class TuneTreeView : public QTreeView {
    Q_OBJECT

  public:
    explicit TuneTreeView(QWidget* parent = nullptr);

    // Called for every key pressed while the tree has the focus, before the tree handles it.
    // Setting key to 0 consumes it.
    std::function<void(int& key, Qt::KeyboardModifiers modifiers)> onKeyDown;
    // Called after every double-click in the tree, on a node or on empty space.
    std::function<void()> onDblClick;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

}  // namespace marlquist
