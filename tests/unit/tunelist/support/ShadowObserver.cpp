#include "support/ShadowObserver.h"

#include <algorithm>

namespace marlquist::testing {

ShadowObserver::ShadowObserver(TuneList& list) : list_(list) {
    children_[nullptr];
    std::vector<const Node*> pending{nullptr};
    while (!pending.empty()) {
        const Node* parent = pending.back();
        pending.pop_back();
        for (std::size_t row = 0; row < list_.childCount(parent); ++row) {
            const Node* child = list_.child(parent, row);
            children_[parent].push_back(child);
            children_[child];
            pending.push_back(child);
        }
    }
    list_.addObserver(this);
}

ShadowObserver::~ShadowObserver() {
    list_.removeObserver(this);
}

std::string ShadowObserver::name(const Node* parent) const {
    return parent == nullptr ? "root" : parent->caption();
}

void ShadowObserver::forget(const Node* node) {
    const auto found = children_.find(node);
    if (found == children_.end()) {
        return;
    }
    const std::vector<const Node*> kids = found->second;
    children_.erase(found);
    for (const Node* kid : kids) {
        forget(kid);
    }
}

void ShadowObserver::beginInsert(Node* parent, std::size_t first, std::size_t last) {
    events_.push_back("insert " + name(parent) + " " + std::to_string(first) + "-" +
                      std::to_string(last));
    if (inTransition_ || children_.count(parent) == 0 || first > last ||
        first > children_[parent].size()) {
        fail("bad " + events_.back());
    }
    inTransition_ = true;
    pendingParent_ = parent;
    pendingFirst_ = first;
    pendingLast_ = last;
}

void ShadowObserver::endInsert() {
    inTransition_ = false;
    auto& kids = children_[pendingParent_];
    for (std::size_t row = pendingFirst_; row <= pendingLast_; ++row) {
        const Node* added = list_.child(pendingParent_, row);
        kids.insert(kids.begin() + static_cast<std::ptrdiff_t>(std::min(row, kids.size())), added);
        children_[added];
    }
}

void ShadowObserver::beginRemove(Node* parent, std::size_t first, std::size_t last) {
    events_.push_back("remove " + name(parent) + " " + std::to_string(first) + "-" +
                      std::to_string(last));
    if (inTransition_ || children_.count(parent) == 0 || first > last ||
        last >= children_[parent].size()) {
        fail("bad " + events_.back());
        inTransition_ = true;
        return;
    }
    inTransition_ = true;
    auto& kids = children_[parent];
    for (std::size_t row = first; row <= last; ++row) {
        if (kids[row] != list_.child(parent, row)) {
            fail("removed row " + std::to_string(row) + " is not the node shown there");
        }
        forget(kids[row]);
    }
    kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(first),
               kids.begin() + static_cast<std::ptrdiff_t>(last) + 1);
}

void ShadowObserver::endRemove() {
    inTransition_ = false;
}

void ShadowObserver::beginMove(Node* parent, std::size_t row, std::size_t destRow) {
    events_.push_back("move " + name(parent) + " " + std::to_string(row) + "->" +
                      std::to_string(destRow));
    auto& kids = children_[parent];
    if (inTransition_ || row >= kids.size() || destRow > kids.size() || destRow == row ||
        destRow == row + 1) {
        fail("bad " + events_.back());
        inTransition_ = true;
        return;
    }
    inTransition_ = true;
    const Node* moving = kids[row];
    kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(row));
    kids.insert(kids.begin() + static_cast<std::ptrdiff_t>(destRow > row ? destRow - 1 : destRow),
                moving);
}

void ShadowObserver::endMove() {
    inTransition_ = false;
}

void ShadowObserver::beginSortRoot() {
    events_.push_back("sort");
    if (inTransition_) {
        fail("sort inside another change");
    }
    inTransition_ = true;
}

void ShadowObserver::endSortRoot() {
    inTransition_ = false;
    auto& roots = children_[nullptr];
    std::vector<const Node*> sorted;
    for (std::size_t row = 0; row < list_.rootCount(); ++row) {
        sorted.push_back(list_.root(row));
    }
    if (!std::is_permutation(roots.begin(), roots.end(), sorted.begin(), sorted.end())) {
        fail("sort changed the set of root nodes");
    }
    roots = sorted;
}

void ShadowObserver::beginClear() {
    events_.push_back("clear");
    if (inTransition_) {
        fail("clear inside another change");
    }
    inTransition_ = true;
}

void ShadowObserver::endClear() {
    inTransition_ = false;
    children_.clear();
    children_[nullptr];
}

void ShadowObserver::displayUpdatesHeld() {
    events_.push_back("hold");
    if (holds_++ != 0) {
        fail("held twice without a release");
    }
}

void ShadowObserver::displayUpdatesReleased() {
    events_.push_back("release");
    if (--holds_ != 0) {
        fail("released without a hold");
    }
}

std::string ShadowObserver::verify() const {
    std::string problems = errors_;
    if (inTransition_) {
        problems += "a change never ended\n";
    }
    std::size_t seen = 0;
    std::vector<const Node*> pending{nullptr};
    while (!pending.empty()) {
        const Node* parent = pending.back();
        pending.pop_back();
        const auto found = children_.find(parent);
        if (found == children_.end()) {
            problems += "node " + name(parent) + " unknown to the observer\n";
            continue;
        }
        std::vector<const Node*> real;
        for (std::size_t row = 0; row < list_.childCount(parent); ++row) {
            real.push_back(list_.child(parent, row));
        }
        if (real != found->second) {
            problems += "children of " + name(parent) + " differ\n";
        }
        seen += real.size();
        pending.insert(pending.end(), real.begin(), real.end());
    }
    if (children_.size() != seen + 1) {
        problems += "the observer still holds nodes that are gone\n";
    }
    return problems;
}

}  // namespace marlquist::testing
