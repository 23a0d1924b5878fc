#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace marlquist {

class Node;

// The ordered children of one node (or the root level). A removed child leaves an empty slot
// behind, and a Fenwick tree over the occupied slots turns a slot into a row and a row into a
// slot in O(log n). Removing any child therefore costs O(log n), not a shift of all later
// children, so that taking thousands of tunes out of a long root level stays linear overall.
// Empty slots are squeezed out once they outnumber the children.
class ChildList {
  public:
    ChildList();
    ~ChildList();
    ChildList(const ChildList&) = delete;
    ChildList& operator=(const ChildList&) = delete;

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The child at row, nullptr when out of range. O(log n).
    Node* at(std::size_t row) const;
    // The row of the child in `slot`. O(log n).
    std::size_t rowOf(std::size_t slot) const;
    // The child after / before the one in `slot`, or nullptr.
    Node* after(std::size_t slot) const;
    Node* before(std::size_t slot) const;
    Node* first() const;
    Node* last() const;

    // Adds node after the last child; owner becomes its parent (nullptr at the root level).
    void append(std::unique_ptr<Node> node, Node* owner);
    // Takes the child in `slot` out, leaving its slot empty.
    std::unique_ptr<Node> take(std::size_t slot);
    // Moves the child in slot `from` to stand before the child in slot `before`.
    void moveBefore(std::size_t from, std::size_t before);
    // Reorders the children: `order` must hold all of them (taken out with takeAll()).
    std::vector<std::unique_ptr<Node>> takeAll();
    void assign(std::vector<std::unique_ptr<Node>> order, Node* owner);
    void clear();

  private:
    void squeeze();
    void add(std::size_t slot, int delta);
    std::size_t occupiedBefore(std::size_t slot) const;
    void rebuildIndex();

    std::vector<std::unique_ptr<Node>> slots_;
    // Fenwick tree over "slot is occupied", 1-based: fenwick_[i] counts slots (i - lowbit(i), i].
    std::vector<std::uint32_t> fenwick_;
    std::size_t count_ = 0;
};

}  // namespace marlquist
