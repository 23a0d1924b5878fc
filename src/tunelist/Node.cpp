#include "marlquist/tunelist/Node.h"

namespace marlquist {

int Node::level() const {
    int level = 0;
    for (const Node* up = parent_; up != nullptr; up = up->parent_) {
        ++level;
    }
    return level;
}

}  // namespace marlquist
