#pragma once

#include <cstddef>

namespace marlquist {

class Node;

// Told about every structural change of a TuneList, as before/after pairs in the manner of
// QAbstractItemModel (a nullptr parent means the root level). Between a begin and its end the
// list is in transition and must not be read; after the end it shows the new state.
class TuneListObserver {
  public:
    virtual ~TuneListObserver() = default;

    // Rows first..last (inclusive) appear under parent.
    virtual void beginInsert(Node* parent, std::size_t first, std::size_t last) = 0;
    virtual void endInsert() = 0;
    // Rows first..last (inclusive) under parent go, with their subtrees.
    virtual void beginRemove(Node* parent, std::size_t first, std::size_t last) = 0;
    virtual void endRemove() = 0;
    // Row `row` of parent moves to stand before the current row `destRow` of the same parent
    // (QAbstractItemModel::beginMoveRows semantics: destRow counts in the list before the move).
    virtual void beginMove(Node* parent, std::size_t row, std::size_t destRow) = 0;
    virtual void endMove() = 0;
    // The root level is reordered; nodes keep their identity, only their rows change.
    virtual void beginSortRoot() = 0;
    virtual void endSortRoot() = 0;
    // Every node goes.
    virtual void beginClear() = 0;
    virtual void endClear() = 0;
    // The outermost hold of display updates starts / the balancing release ends it.
    virtual void displayUpdatesHeld() = 0;
    virtual void displayUpdatesReleased() = 0;
};

}  // namespace marlquist
