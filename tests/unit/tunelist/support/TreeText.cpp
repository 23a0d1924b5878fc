#include "support/TreeText.h"

namespace marlquist::testing {

std::string TreeText(const TuneList& list, bool withPaths, const std::string& strip) {
    std::string text;
    for (std::size_t i = 0; i < list.count(); ++i) {
        const Node* node = list.nodeAt(i);
        text.append(2 * static_cast<std::size_t>(node->level()), ' ');
        text += node->isTune() ? "T " : "P ";
        text += node->caption();
        if (withPaths && node->isTune()) {
            std::string path = *node->data();
            if (!strip.empty() && path.rfind(strip, 0) == 0) {
                path.erase(0, strip.size());
            }
            text += " = " + path;
        }
        text += '\n';
    }
    return text;
}

}  // namespace marlquist::testing
