#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace marlquist {

class TuneList;

// Picture indexes of the tree's image list.
inline constexpr int kTuneImage = 0;
inline constexpr int kPlaylistImage = 1;

// One node of the tune list. A node is a tune node exactly when data() is set (it then points
// at the string stored in TunePaths); otherwise it is a playlist node. Nodes are created and
// rearranged only by TuneList, which keeps row() and the node count up to date.
class Node {
  public:
    const std::string& caption() const { return caption_; }
    int imageIndex() const { return imageIndex_; }
    int selectedIndex() const { return selectedIndex_; }

    // The TunePaths entry of a tune node, nullptr for a playlist node.
    const std::string* data() const { return data_; }
    bool isTune() const { return data_ != nullptr; }

    // nullptr for a root-level node.
    Node* parent() const { return parent_; }
    std::size_t childCount() const { return children_.size(); }
    // nullptr when row is out of range.
    Node* child(std::size_t row) const {
        return row < children_.size() ? children_[row].get() : nullptr;
    }
    // Position among its siblings (root-level nodes count among the roots). O(1).
    std::size_t row() const { return row_; }
    // Number of ancestors: 0 at the root level.
    int level() const;

  private:
    friend class TuneList;
    Node(std::string caption, int image, const std::string* data)
        : caption_(std::move(caption)), imageIndex_(image), selectedIndex_(image), data_(data) {}

    std::string caption_;
    int imageIndex_;
    int selectedIndex_;
    const std::string* data_;
    Node* parent_ = nullptr;
    // The list that holds this node: the parent's children, or the tree's root level.
    std::vector<std::unique_ptr<Node>>* siblings_ = nullptr;
    std::size_t row_ = 0;
    std::vector<std::unique_ptr<Node>> children_;
};

}  // namespace marlquist
