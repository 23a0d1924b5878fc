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

    // Selects every node shown (Ctrl+A): one range per shown level, without the row-expanding
    // pass that QTreeView's own selectAll asks of the selection model, which merges each
    // range into all the others (seconds with thousands of expanded playlists).
    void selectAll() override;

  protected:
    // The whole visible area: with a selection of thousands of ranges (every playlist's
    // children are ranges of their own), the row-by-row region Qt computes costs a search
    // through all rows per range, seconds for a large list; repainting the visible rows costs
    // well under a millisecond.
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

}  // namespace marlquist
