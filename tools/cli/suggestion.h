// "did you mean": the known name closest to a mistyped one, for the command line's complaints.
#pragma once

#include <string>
#include <vector>

// The candidate nearest to `typed` by edits (a letter added, dropped, changed, or two neighbours
// swapped; case aside), when it is near enough to be what was meant: none for a name of one or
// two characters, one for up to four, two for a longer one. "" when none is.
std::string ClosestName(const std::string& typed, const std::vector<std::string>& candidates);

// "; did you mean \"write\"?" for `typed`, or "" when no candidate is near.
std::string DidYouMean(const std::string& typed, const std::vector<std::string>& candidates);
