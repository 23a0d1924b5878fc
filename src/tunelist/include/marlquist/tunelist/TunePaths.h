#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace marlquist {

class Node;

// The registry of the full paths of all tune nodes: sorted, letter case ignored, each path at
// most once. Entries are node-based, so a stored string never moves while its entry exists:
// tune nodes point at it. Each entry also remembers its tune node.
class TunePaths {
  public:
    using Entry = const std::string*;

    TunePaths();
    ~TunePaths();
    TunePaths(const TunePaths&) = delete;
    TunePaths& operator=(const TunePaths&) = delete;

    // Inserts path unless an entry equal to it (case ignored) exists; yields the stored entry
    // either way. O(log n).
    Entry add(const std::string& path);
    // The entry equal to path (case ignored), or nullptr. O(log n).
    Entry find(const std::string& path) const;
    // Removes the entry equal to path; false when there is none. O(log n).
    bool remove(const std::string& path);
    // Removes these entries (each must be an entry of this registry, none twice). Many at once
    // go in one sweep over the registry instead of one search each.
    void removeEntries(const std::vector<Entry>& entries);
    void clear();
    std::size_t size() const;

    // The tune node that refers to entry, or nullptr.
    Node* nodeOf(Entry entry) const;
    void setNode(Entry entry, Node* node);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace marlquist
