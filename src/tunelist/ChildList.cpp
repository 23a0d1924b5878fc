#include "marlquist/tunelist/ChildList.h"

#include <algorithm>

#include "marlquist/tunelist/Node.h"

namespace marlquist {

namespace {

std::size_t lowbit(std::size_t i) {
    return i & (~i + 1);
}

// Fewer empty slots than this are never worth squeezing out.
constexpr std::size_t kSqueezeMinimum = 64;

}  // namespace

ChildList::ChildList() = default;

ChildList::~ChildList() = default;

void ChildList::add(std::size_t slot, int delta) {
    for (std::size_t i = slot + 1; i <= fenwick_.size(); i += lowbit(i)) {
        fenwick_[i - 1] = static_cast<std::uint32_t>(static_cast<int>(fenwick_[i - 1]) + delta);
    }
}

std::size_t ChildList::occupiedBefore(std::size_t slot) const {
    std::size_t sum = 0;
    for (std::size_t i = slot; i > 0; i -= lowbit(i)) {
        sum += fenwick_[i - 1];
    }
    return sum;
}

void ChildList::rebuildIndex() {
    fenwick_.assign(slots_.size(), 0);
    for (std::size_t i = 1; i <= slots_.size(); ++i) {
        fenwick_[i - 1] += slots_[i - 1] != nullptr ? 1 : 0;
        const std::size_t up = i + lowbit(i);
        if (up <= slots_.size()) {
            fenwick_[up - 1] += fenwick_[i - 1];
        }
    }
}

Node* ChildList::at(std::size_t row) const {
    if (row >= count_) {
        return nullptr;
    }
    // Descend the Fenwick tree to the slot that holds the (row + 1)-th child.
    std::size_t step = 1;
    while (step * 2 <= fenwick_.size()) {
        step *= 2;
    }
    std::size_t pos = 0;
    std::size_t remaining = row + 1;
    for (; step > 0; step /= 2) {
        if (pos + step <= fenwick_.size() && fenwick_[pos + step - 1] < remaining) {
            pos += step;
            remaining -= fenwick_[pos - 1];
        }
    }
    return slots_[pos].get();
}

std::size_t ChildList::rowOf(std::size_t slot) const {
    return occupiedBefore(slot);
}

Node* ChildList::after(std::size_t slot) const {
    for (std::size_t s = slot + 1; s < slots_.size(); ++s) {
        if (slots_[s] != nullptr) {
            return slots_[s].get();
        }
    }
    return nullptr;
}

Node* ChildList::before(std::size_t slot) const {
    for (std::size_t s = std::min(slot, slots_.size()); s-- > 0;) {
        if (slots_[s] != nullptr) {
            return slots_[s].get();
        }
    }
    return nullptr;
}

Node* ChildList::first() const {
    if (count_ == 0) {
        return nullptr;
    }
    return slots_.front() != nullptr ? slots_.front().get() : at(0);
}

Node* ChildList::last() const {
    // Empty slots at the end are dropped at once, so the last slot is occupied.
    return count_ == 0 ? nullptr : slots_.back().get();
}

void ChildList::append(std::unique_ptr<Node> node, Node* owner) {
    const std::size_t slot = slots_.size();
    node->parent_ = owner;
    node->siblings_ = this;
    node->slot_ = slot;
    slots_.push_back(std::move(node));
    const std::size_t i = slot + 1;
    fenwick_.push_back(
        static_cast<std::uint32_t>(1 + occupiedBefore(i - 1) - occupiedBefore(i - lowbit(i))));
    ++count_;
}

std::unique_ptr<Node> ChildList::take(std::size_t slot) {
    std::unique_ptr<Node> node = std::move(slots_[slot]);
    add(slot, -1);
    --count_;
    node->siblings_ = nullptr;
    // Dropping empty slots from the end leaves the rest of the Fenwick tree as it is.
    while (!slots_.empty() && slots_.back() == nullptr) {
        slots_.pop_back();
        fenwick_.pop_back();
    }
    if (slots_.size() - count_ > std::max(count_, kSqueezeMinimum)) {
        squeeze();
    }
    return node;
}

void ChildList::squeeze() {
    std::vector<std::unique_ptr<Node>> occupied;
    occupied.reserve(count_);
    for (std::unique_ptr<Node>& node : slots_) {
        if (node != nullptr) {
            node->slot_ = occupied.size();
            occupied.push_back(std::move(node));
        }
    }
    slots_ = std::move(occupied);
    rebuildIndex();
}

void ChildList::moveBefore(std::size_t from, std::size_t before) {
    Node* node = slots_[from].get();
    Node* target = slots_[before].get();
    if (slots_.size() != count_) {
        squeeze();  // with every slot occupied, a rotation leaves the Fenwick tree unchanged
    }
    const auto at = [&](std::size_t slot) {
        return slots_.begin() + static_cast<std::ptrdiff_t>(slot);
    };
    const std::size_t low = std::min(node->slot_, target->slot_);
    std::size_t high = 0;
    if (node->slot_ > target->slot_) {
        high = node->slot_;
        std::rotate(at(low), at(high), at(high + 1));
    } else {
        high = target->slot_ - 1;
        std::rotate(at(low), at(low + 1), at(target->slot_));
    }
    for (std::size_t slot = low; slot <= high; ++slot) {
        slots_[slot]->slot_ = slot;
    }
}

std::vector<std::unique_ptr<Node>> ChildList::takeAll() {
    std::vector<std::unique_ptr<Node>> nodes;
    nodes.reserve(count_);
    for (std::unique_ptr<Node>& node : slots_) {
        if (node != nullptr) {
            nodes.push_back(std::move(node));
        }
    }
    slots_.clear();
    fenwick_.clear();
    count_ = 0;
    return nodes;
}

void ChildList::assign(std::vector<std::unique_ptr<Node>> order, Node* owner) {
    slots_ = std::move(order);
    count_ = slots_.size();
    for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
        slots_[slot]->parent_ = owner;
        slots_[slot]->siblings_ = this;
        slots_[slot]->slot_ = slot;
    }
    rebuildIndex();
}

void ChildList::clear() {
    slots_.clear();
    fenwick_.clear();
    count_ = 0;
}

}  // namespace marlquist
