#pragma once

#include <QRect>
#include <QSize>
#include <vector>

namespace marlquist {

// Where a control laid out at `designed` inside a client area of `designedClient` stands when
// the client area is `client`: an edge anchored to its side of the parent keeps its distance
// from that side, so a control anchored on both opposite sides stretches, one anchored only
// right or bottom moves along, and one anchored only left or top stays. Sizes never go below 0.
QRect anchoredGeometry(const QRect& designed, Qt::Edges anchors, const QSize& designedClient,
                       const QSize& client);

// A control as laid out, with the anchors it follows and the least size it may shrink to.
struct AnchoredControl {
    QRect designed;
    Qt::Edges anchors;
    QSize minimum;
};

// The smallest client area, no larger than designedClient in either direction, at which the
// anchored controls still keep their minimum sizes and no two of them come closer than
// `spacing` pixels (or than they were designed to stand, where that is less): below it, a
// control that follows one edge would slide over one that follows the other.
QSize minimumClientSize(const std::vector<AnchoredControl>& controls, const QSize& designedClient,
                        int spacing);

}  // namespace marlquist
