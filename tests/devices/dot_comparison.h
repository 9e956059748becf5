// Two pages of black dots compared as a reader of the paper would: a dot counts as matched
// when the other page has a dot at most one dot away in each direction, so edges that
// rasterise a dot apart agree while a missing stroke or a loose speck does not.
#pragma once

#include <set>
#include <utility>

namespace quillet::testing_support {

using DotSet = std::set<std::pair<int, int>>;  // (row, column)

struct DotDifference {
  int missing = 0;  // dots of the reference with no printed dot near them
  int extra = 0;    // printed dots with no dot of the reference near them
};

inline bool HasDotNear(const DotSet& dots, int row, int column) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (dots.count({row + dy, column + dx}) != 0) return true;
    }
  }
  return false;
}

inline DotDifference CompareWithinOneDot(const DotSet& reference, const DotSet& printed) {
  DotDifference difference;
  for (const auto& [row, column] : reference) {
    if (!HasDotNear(printed, row, column)) ++difference.missing;
  }
  for (const auto& [row, column] : printed) {
    if (!HasDotNear(reference, row, column)) ++difference.extra;
  }
  return difference;
}

}  // namespace quillet::testing_support
