#include "ListCommand.h"

#include <string>

namespace marlquist::cli {

void PrintList(const TuneList& list, std::ostream& out) {
    std::string line;
    for (std::size_t i = 0; i < list.count(); ++i) {
        const Node* node = list.nodeAt(i);
        line.assign(2 * static_cast<std::size_t>(node->level()), ' ');
        line += node->isTune() ? "T " : "P ";
        line += node->caption();
        if (node->isTune()) {
            line += '\t';
            line += *node->data();
        }
        line += '\n';
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
    }
    out.flush();
}

}  // namespace marlquist::cli
