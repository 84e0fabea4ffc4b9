#include "OperationStrategyReverse.h"

#include "InFlight.h"
#include "Operation.h"

#include <algorithm>

void OperationStrategyReverse::run(std::uint64_t lba, std::uint64_t count,
                                   std::uint64_t sectorsPerTime) {
  if (count == 0)
    return;
  const auto jump = static_cast<std::uint64_t>(jumpAfterErrorSectors);
  std::uint64_t top = lba + count; // one past the highest unprocessed sector
  std::uint64_t remaining = count;
  // A chunk of 0 sectors would never advance; callers refuse it, and here it counts as 1.
  std::uint64_t chunk = std::max<std::uint64_t>(sectorsPerTime, 1);
  std::uint64_t errors = 0; // failures in a row: probes, and chunks of one sector
  InFlight ahead(operation(), InFlight::Way::Downwards, lba);
  // One sector on its own, at the top; true when it was transferred.
  const auto probe = [&] {
    if (operation().process(top - 1, 1) != 1)
      return false;
    operation().on_done(top - 1, 1);
    --top;
    --remaining;
    errors = 0;
    return true;
  };
  for (;;) {
    chunk = std::min(chunk, remaining);
    const std::uint64_t start = top - chunk;
    const std::uint64_t d = ahead.transfer(start, chunk);
    if (d == chunk) {
      remaining -= chunk;
      operation().on_done(start, chunk);
      top = start;
      errors = 0;
      if (remaining == 0)
        return;
      continue;
    }
    // No sector of the chunk counts, not even those transferred before the failure: a device fails
    // a transfer whole without saying which sector failed. Its sectors are tried one at a time
    // from the top down to the failing one, so that the chunk is not tried whole again while it
    // holds that sector: on a failing disk every attempt at a bad sector can take seconds. A
    // chunk of one sector is its failing sector.
    bool failed = chunk == 1;
    while (!failed && top > start) {
      if (!probe())
        failed = true;
      else if (remaining == 0)
        return;
    }
    if (!failed)
      continue; // it failed once and then worked, sector by sector
    // The skip runs downwards from the failing sector; the sector below it is probed on its own,
    // and while those fail the skips go on from them; then whole chunks again.
    do {
      std::uint64_t j = skip_after(jump, jumpAfterErrorDouble, errors);
      j = std::min(j, remaining);
      top -= j;
      remaining -= j;
      operation().on_error(top, j);
      ++errors;
      if (remaining == 0)
        return;
    } while (!probe());
    if (remaining == 0)
      return;
  }
}
