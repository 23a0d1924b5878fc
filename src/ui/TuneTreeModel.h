#pragma once

#include <QAbstractItemModel>
#include <QList>
#include <QPersistentModelIndex>
#include <unordered_map>

#include "Pictures.h"
#include "marlquist/rom/TuneInfo.h"
#include "marlquist/tunelist/TuneList.h"
#include "marlquist/tunelist/TuneListObserver.h"

namespace marlquist {

// Shows a TuneList to Qt's item views. It holds no copy of the list: an index's internal
// pointer is its Node, and every change the list reports is passed on as the matching
// begin/end pair of QAbstractItemModel. One column, read-only.
// A tune's header is read when its row is first painted (a tune the player cannot play, its
// file unreadable included, shows greyed) and its tag when its tool tip is first asked for;
// both are kept per node until the node leaves the list, so adding tunes reads no file at all.
// A tag read that finds the file gone or spoilt since greys the row from then on.
class TuneTreeModel : public QAbstractItemModel, private TuneListObserver {
    Q_OBJECT

  public:
    TuneTreeModel(TuneList& list, const ImageList& images, QObject* parent = nullptr);
    ~TuneTreeModel() override;

    // The node of index; nullptr for the invalid index, which stands for the root level.
    static Node* nodeFor(const QModelIndex& index);
    // The index of node; the invalid index for nullptr.
    QModelIndex indexFor(const Node* node) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // A tune shows greyed when the player cannot play it as it stands on disk.
    static bool isGreyed(const TuneInfo& info);

  signals:
    // The list's outermost hold of display updates began / its balancing release came: the
    // view stops and resumes painting.
    void redrawHeld();
    void redrawReleased();

  private:
    // The cached info of a tune node, read now if not yet read as deep as asked.
    const TuneInfo& infoFor(const Node* node, TuneInfoDepth depth) const;
    // Drops the cached info of node and of every node below it.
    void forgetInfo(const Node* node);

    void beginInsert(Node* parent, std::size_t first, std::size_t last) override;
    void endInsert() override;
    void beginRemove(Node* parent, std::size_t first, std::size_t last) override;
    void endRemove() override;
    void beginMove(Node* parent, std::size_t row, std::size_t destRow) override;
    void endMove() override;
    void beginSortRoot() override;
    void endSortRoot() override;
    void beginClear() override;
    void endClear() override;
    void displayUpdatesHeld() override { emit redrawHeld(); }
    void displayUpdatesReleased() override { emit redrawReleased(); }

    TuneList& list_;
    const ImageList& images_;
    // A move that Qt deems a no-op (a row before itself) gets no begin, so it gets no end.
    bool moveStarted_ = false;
    // Persistent indexes and their nodes across a sort of the root level.
    QModelIndexList sortedFrom_;
    QList<Node*> sortedNodes_;
    mutable std::unordered_map<const Node*, TuneInfo> infos_;
};

}  // namespace marlquist
