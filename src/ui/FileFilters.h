#pragma once

#include <QString>
#include <QStringList>

namespace marlquist {

// Turns a filter written as "description|patterns|description|patterns..." (patterns
// separated by ';') into Qt name filters in the same order, "description (p1 p2)". A
// description that already ends in its own "(...)" keeps its words, the parenthesis being
// rewritten with Qt's space-separated patterns; "*.*" becomes "*", which on this system matches
// names without a dot too, as "*.*" does where it comes from.
QStringList nameFiltersFromPairs(const QString& filter);

}  // namespace marlquist
