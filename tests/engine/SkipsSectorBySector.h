// What a walk over failing sectors reports, worked out a sector at a time: the reference for the
// walks in chunks, which must skip the same runs in the same order however they meet the failing
// sectors.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

// The runs [first sector, count] that a walk over the `count` sectors from `first` skips, in the
// order it skips them, when the sectors for which `fails` holds fail for good: a skip of `jump`
// sectors starts at each failing sector that the walk reaches (upwards; downwards it ends there),
// doubled when asked for each skip before it in a row, that is, each that ended next to a failing
// sector. Chunks, and what is in flight, change nothing of it.
template <typename Fails>
std::vector<std::pair<std::uint64_t, std::uint64_t>>
skips_sector_by_sector(bool reverse, std::uint64_t first, std::uint64_t count, std::uint64_t jump,
                       bool doubling, const Fails& fails) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> skips;
  std::uint64_t left = count; // sectors not reached yet
  std::uint64_t inARow = 0;
  while (left > 0) {
    const std::uint64_t at = reverse ? first + left - 1 : first + count - left;
    if (!fails(at)) {
      inARow = 0;
      --left;
      continue;
    }
    const std::uint64_t j = std::min(doubling ? jump << inARow : jump, left);
    ++inARow;
    skips.emplace_back(reverse ? at + 1 - j : at, j);
    left -= j;
  }
  return skips;
}
