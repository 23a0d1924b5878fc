#pragma once

#include <QRect>
#include <QSize>

namespace marlquist {

// Where a control laid out at `designed` inside a client area of `designedClient` stands when
// the client area is `client`: an edge anchored to its side of the parent keeps its distance
// from that side, so a control anchored on both opposite sides stretches, one anchored only
// right or bottom moves along, and one anchored only left or top stays. Sizes never go below 0.
QRect anchoredGeometry(const QRect& designed, Qt::Edges anchors, const QSize& designedClient,
                       const QSize& client);

}  // namespace marlquist
