#pragma once

#include <string>
#include <string_view>

namespace marlquist::platform {

// Comparison with letter case ignored, for paths held as bytes. Runs of valid UTF-8 are compared
// after Unicode simple case folding; bytes that are not valid UTF-8 are compared as they are.
// Both amount to comparing the byte strings caselessKey() yields, so the order is a strict weak
// ordering for any mix of valid and invalid UTF-8. Returns <0, 0 or >0.
int compareCaseless(std::string_view a, std::string_view b);
std::string caselessKey(std::string_view text);

// The case-sensitive word sort of the user's locale: alphabetical before case ("b" between "A"
// and "C"), no numeric ordering ("x10" before "x9"), lowercase first where captions otherwise
// agree, hyphens and apostrophes (and other punctuation and spaces) passed over at first.
// localeName is an ICU or POSIX locale name ("de_DE.UTF-8"); "C", "POSIX" and "" use the root
// rules, never code-point order. Returns <0, 0 or >0.
int compareWordSort(std::string_view a, std::string_view b, const std::string& localeName);

// The same under the process's collation locale (LC_COLLATE, as set by setlocale).
int compareWordSort(std::string_view a, std::string_view b);

// A byte string whose plain byte order is the order of compareWordSort under the process's
// collation locale: sorting many captions by their keys compares each caption's letters once
// instead of once per comparison.
std::string wordSortKey(std::string_view text);

}  // namespace marlquist::platform
