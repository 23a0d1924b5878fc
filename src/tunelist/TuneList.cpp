#include "marlquist/tunelist/TuneList.h"

#include <algorithm>
#include <stdexcept>

namespace marlquist {

using NodeList = std::vector<std::unique_ptr<Node>>;

struct TuneList::Impl {
    NodeList roots;
    std::size_t count = 0;
    std::vector<TuneListObserver*> observers;
    int holds = 0;
    // The last node looked up by absolute index; nullptr when forgotten. Any change of the
    // structure forgets it.
    mutable std::size_t lastIndex = 0;
    mutable Node* lastNode = nullptr;

    template <typename Call>
    void notify(Call call) const {
        for (TuneListObserver* observer : observers) {
            call(*observer);
        }
    }
};

namespace {

// Nodes in the subtree of node, node included, counted without recursion.
std::size_t subtreeSize(const Node* node) {
    std::size_t size = 0;
    for (const Node* walk = node; walk != nullptr;) {
        ++size;
        if (walk->childCount() > 0) {
            walk = walk->child(0);
            continue;
        }
        while (walk != node && walk->parent() != nullptr &&
               walk->row() + 1 >= walk->parent()->childCount()) {
            walk = walk->parent();
        }
        if (walk == node) {
            break;
        }
        walk = walk->parent()->child(walk->row() + 1);
    }
    return size;
}

}  // namespace

TuneList::TuneList() : impl_(std::make_unique<Impl>()) {}

TuneList::~TuneList() = default;

void TuneList::addObserver(TuneListObserver* observer) {
    impl_->observers.push_back(observer);
}

void TuneList::removeObserver(TuneListObserver* observer) {
    auto& observers = impl_->observers;
    observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
}

std::size_t TuneList::rootCount() const {
    return impl_->roots.size();
}

Node* TuneList::root(std::size_t row) const {
    return row < impl_->roots.size() ? impl_->roots[row].get() : nullptr;
}

std::size_t TuneList::childCount(const Node* parent) const {
    return parent != nullptr ? parent->childCount() : rootCount();
}

Node* TuneList::child(const Node* parent, std::size_t row) const {
    return parent != nullptr ? parent->child(row) : root(row);
}

std::size_t TuneList::count() const {
    return impl_->count;
}

Node* TuneList::nextInOrder(const Node* node) {
    if (node == nullptr) {
        return nullptr;
    }
    if (!node->children_.empty()) {
        return node->children_.front().get();
    }
    for (const Node* walk = node; walk != nullptr; walk = walk->parent_) {
        if (walk->row_ + 1 < walk->siblings_->size()) {
            return (*walk->siblings_)[walk->row_ + 1].get();
        }
    }
    return nullptr;
}

Node* TuneList::previousInOrder(const Node* node) {
    if (node == nullptr) {
        return nullptr;
    }
    if (node->row_ == 0) {
        return node->parent_;
    }
    Node* walk = (*node->siblings_)[node->row_ - 1].get();
    while (!walk->children_.empty()) {
        walk = walk->children_.back().get();
    }
    return walk;
}

Node* TuneList::nodeAt(std::size_t index) const {
    Impl& impl = *impl_;
    if (index >= impl.count) {
        return nullptr;
    }
    Node* found = nullptr;
    if (impl.lastNode != nullptr && index == impl.lastIndex) {
        found = impl.lastNode;
    } else if (impl.lastNode != nullptr && index == impl.lastIndex + 1) {
        found = nextInOrder(impl.lastNode);
    } else if (impl.lastNode != nullptr && index + 1 == impl.lastIndex) {
        found = previousInOrder(impl.lastNode);
    } else {
        found = impl.roots.front().get();
        for (std::size_t step = 0; step < index; ++step) {
            found = nextInOrder(found);
        }
    }
    impl.lastIndex = index;
    impl.lastNode = found;
    return found;
}

Node* TuneList::previousSibling(const Node* node) const {
    return node != nullptr && node->row_ > 0 ? (*node->siblings_)[node->row_ - 1].get() : nullptr;
}

Node* TuneList::nextSibling(const Node* node) const {
    return node != nullptr && node->row_ + 1 < node->siblings_->size()
               ? (*node->siblings_)[node->row_ + 1].get()
               : nullptr;
}

Node* TuneList::append(Node* parent, std::unique_ptr<Node> node) {
    NodeList& siblings = parent != nullptr ? parent->children_ : impl_->roots;
    const std::size_t row = siblings.size();
    impl_->notify([&](TuneListObserver& o) { o.beginInsert(parent, row, row); });
    node->parent_ = parent;
    node->siblings_ = &siblings;
    node->row_ = row;
    Node* added = node.get();
    siblings.push_back(std::move(node));
    ++impl_->count;
    impl_->lastNode = nullptr;
    impl_->notify([](TuneListObserver& o) { o.endInsert(); });
    return added;
}

Node* TuneList::appendTune(Node* parent, std::string caption, const std::string* entry) {
    return append(parent, std::unique_ptr<Node>(new Node(std::move(caption), kTuneImage, entry)));
}

Node* TuneList::appendPlaylist(Node* parent, std::string caption) {
    return append(parent,
                  std::unique_ptr<Node>(new Node(std::move(caption), kPlaylistImage, nullptr)));
}

void TuneList::remove(Node* node) {
    if (node != nullptr) {
        removeRows(node->parent_, node->row_, node->row_);
    }
}

void TuneList::removeRows(Node* parent, std::size_t first, std::size_t last) {
    NodeList& siblings = parent != nullptr ? parent->children_ : impl_->roots;
    if (first > last || last >= siblings.size()) {
        throw std::out_of_range("TuneList::removeRows: rows out of range");
    }
    impl_->notify([&](TuneListObserver& o) { o.beginRemove(parent, first, last); });
    NodeList removed;
    removed.reserve(last - first + 1);
    for (std::size_t row = first; row <= last; ++row) {
        impl_->count -= subtreeSize(siblings[row].get());
        removed.push_back(std::move(siblings[row]));
    }
    siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(first),
                   siblings.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    for (std::size_t row = first; row < siblings.size(); ++row) {
        siblings[row]->row_ = row;
    }
    impl_->lastNode = nullptr;
    removed.clear();
    impl_->notify([](TuneListObserver& o) { o.endRemove(); });
}

void TuneList::moveBefore(Node* node, Node* target) {
    if (node == nullptr || target == nullptr || node->siblings_ != target->siblings_) {
        throw std::invalid_argument("TuneList::moveBefore: the nodes are no siblings");
    }
    const std::size_t from = node->row_;
    const std::size_t dest = target->row_;
    if (dest == from || dest == from + 1) {
        return;  // already standing there
    }
    NodeList& siblings = *node->siblings_;
    impl_->notify([&](TuneListObserver& o) { o.beginMove(node->parent_, from, dest); });
    const auto at = [&](std::size_t row) {
        return siblings.begin() + static_cast<std::ptrdiff_t>(row);
    };
    std::size_t low = 0;
    std::size_t high = 0;
    if (from > dest) {
        std::rotate(at(dest), at(from), at(from + 1));
        low = dest;
        high = from;
    } else {
        std::rotate(at(from), at(from + 1), at(dest));
        low = from;
        high = dest - 1;
    }
    for (std::size_t row = low; row <= high; ++row) {
        siblings[row]->row_ = row;
    }
    impl_->lastNode = nullptr;
    impl_->notify([](TuneListObserver& o) { o.endMove(); });
}

void TuneList::sortRoot(bool (*less)(const std::string&, const std::string&)) {
    impl_->notify([](TuneListObserver& o) { o.beginSortRoot(); });
    NodeList& roots = impl_->roots;
    std::stable_sort(roots.begin(), roots.end(),
                     [less](const std::unique_ptr<Node>& a, const std::unique_ptr<Node>& b) {
                         return less(a->caption_, b->caption_);
                     });
    for (std::size_t row = 0; row < roots.size(); ++row) {
        roots[row]->row_ = row;
    }
    impl_->lastNode = nullptr;
    impl_->notify([](TuneListObserver& o) { o.endSortRoot(); });
}

void TuneList::clear() {
    impl_->notify([](TuneListObserver& o) { o.beginClear(); });
    impl_->roots.clear();
    impl_->count = 0;
    impl_->lastNode = nullptr;
    impl_->notify([](TuneListObserver& o) { o.endClear(); });
}

void TuneList::holdUpdates() {
    if (impl_->holds++ == 0) {
        impl_->notify([](TuneListObserver& o) { o.displayUpdatesHeld(); });
    }
}

void TuneList::releaseUpdates() {
    if (impl_->holds > 0 && --impl_->holds == 0) {
        impl_->notify([](TuneListObserver& o) { o.displayUpdatesReleased(); });
    }
}

bool TuneList::updatesHeld() const {
    return impl_->holds > 0;
}

}  // namespace marlquist
