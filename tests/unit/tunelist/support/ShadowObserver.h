#pragma once

#include <map>
#include <string>
#include <vector>

#include "marlquist/tunelist/TuneList.h"

namespace marlquist::testing {

// Follows a TuneList through its notifications alone, the way a Qt model adapter has to: it
// keeps its own copy of every child list and applies each begin/end pair to it, checking the
// rows it is told against what it holds. verify() then compares the copy with the real tree.
// Problems found on the way are collected in errors().
class ShadowObserver : public TuneListObserver {
  public:
    explicit ShadowObserver(TuneList& list);
    ~ShadowObserver() override;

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
    void displayUpdatesHeld() override;
    void displayUpdatesReleased() override;

    // Empty when the copy matches the tree and no notification was out of place.
    std::string verify() const;
    // The notifications so far, e.g. "insert 0 1-1", "remove root 3-5", "move 0 2->0".
    const std::vector<std::string>& events() const { return events_; }
    void clearEvents() { events_.clear(); }

  private:
    std::string name(const Node* parent) const;
    void fail(const std::string& message) { errors_ += message + '\n'; }
    void forget(const Node* node);

    TuneList& list_;
    std::map<const Node*, std::vector<const Node*>> children_;
    std::vector<std::string> events_;
    std::string errors_;
    bool inTransition_ = false;
    const Node* pendingParent_ = nullptr;
    std::size_t pendingFirst_ = 0;
    std::size_t pendingLast_ = 0;
    int holds_ = 0;
};

}  // namespace marlquist::testing
