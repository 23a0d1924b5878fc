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

// How far apart two rectangles stand: the larger of the horizontal and the vertical gap
// between them, negative when they overlap.
int distance(const QRect& a, const QRect& b) {
    const int horizontal = std::max(b.left() - a.right(), a.left() - b.right()) - 1;
    const int vertical = std::max(b.top() - a.bottom(), a.top() - b.bottom()) - 1;
    return std::max(horizontal, vertical);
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

QSize minimumClientSize(const std::vector<AnchoredControl>& controls, const QSize& designedClient,
                        int spacing) {
    const std::size_t n = controls.size();
    std::vector<int> keep(n * n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            keep[i * n + j] =
                std::min(spacing, distance(controls[i].designed, controls[j].designed));
        }
    }
    const auto fits = [&](const QSize& client) {
        std::vector<QRect> at;
        for (const AnchoredControl& c : controls) {
            at.push_back(anchoredGeometry(c.designed, c.anchors, designedClient, client));
            if (at.back().width() < c.minimum.width() || at.back().height() < c.minimum.height() ||
                at.back().left() < 0 || at.back().top() < 0) {
                return false;
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = i + 1; j < n; ++j) {
                if (distance(at[i], at[j]) < keep[i * n + j]) {
                    return false;
                }
            }
        }
        return true;
    };
    // Each direction on its own, shrinking while everything still fits: the anchors move
    // controls in one direction only, so the sizes that fit are those from a least one up.
    QSize least = designedClient;
    while (least.height() > 0 && fits(QSize(designedClient.width(), least.height() - 1))) {
        least.rheight() -= 1;
    }
    while (least.width() > 0 && fits(QSize(least.width() - 1, designedClient.height()))) {
        least.rwidth() -= 1;
    }
    return least;
}

}  // namespace marlquist
