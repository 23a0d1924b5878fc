#include "AnchorLayout.h"

#include <algorithm>

namespace marlquist {

namespace {

// One axis: returns the new start and length.
std::pair<int, int> anchorAxis(int start, int length, bool nearAnchored, bool farAnchored,
                               int growth) {
    if (nearAnchored && farAnchored) {
        return {start, std::max(0, length + growth)};
    }
    if (farAnchored) {
        return {start + growth, length};
    }
    if (!nearAnchored) {
        // Anchored on neither side: the control keeps its place relative to the centre.
        return {start + growth / 2, length};
    }
    return {start, length};
}

}  // namespace

QRect anchoredGeometry(const QRect& designed, Qt::Edges anchors, const QSize& designedClient,
                       const QSize& client) {
    const auto [x, w] =
        anchorAxis(designed.x(), designed.width(), anchors.testFlag(Qt::LeftEdge),
                   anchors.testFlag(Qt::RightEdge), client.width() - designedClient.width());
    const auto [y, h] =
        anchorAxis(designed.y(), designed.height(), anchors.testFlag(Qt::TopEdge),
                   anchors.testFlag(Qt::BottomEdge), client.height() - designedClient.height());
    return QRect(x, y, w, h);
}

}  // namespace marlquist
