#include "OperationStrategyForward.h"

#include "InFlight.h"
#include "Operation.h"

#include <algorithm>

void OperationStrategyForward::run(std::uint64_t lba, std::uint64_t count,
                                   std::uint64_t sectorsPerTime) {
  const std::uint64_t end = lba + count;
  const auto jump = static_cast<std::uint64_t>(jumpAfterErrorSectors);
  std::uint64_t pos = lba;
  // A chunk of 0 sectors would never advance; callers refuse it, and here it counts as 1.
  std::uint64_t chunk = std::max<std::uint64_t>(sectorsPerTime, 1);
  std::uint64_t errors = 0; // failures in a row: chunks at their first sector, sectors alone
  if (pos >= end)
    return;
  InFlight ahead(operation(), InFlight::Way::Upwards, end);
  // One sector on its own, at `pos`; true when it was transferred.
  const auto probe = [&] {
    if (operation().process(pos, 1) != 1)
      return false;
    operation().on_done(pos, 1);
    ++pos;
    errors = 0;
    return true;
  };
  do {
    chunk = std::min(chunk, end - pos);
    const std::uint64_t d = transfer(ahead, pos, chunk);
    if (d > 0)
      errors = 0;
    pos += d;
    if (d == chunk)
      continue;
    // The skip runs upwards from the failing sector, and the sector after it is tried on its own:
    // bad sectors rarely come alone, and a whole chunk begun inside a stretch of them would fail
    // again, in each of its requests that meets the stretch, and a failing disk may take seconds
    // over each. While those sectors fail the skips go on from them; whole chunks again only
    // after one has worked.
    do {
      std::uint64_t j = skip_after(jump, jumpAfterErrorDouble, errors);
      ++errors;
      j = std::min(j, end - pos);
      operation().on_error(pos, j);
      pos += j;
      if (pos >= end)
        return;
    } while (!probe());
  } while (pos < end);
}

std::uint64_t OperationStrategyForward::transfer(InFlight& ahead, std::uint64_t pos,
                                                 std::uint64_t chunk) {
  std::uint64_t n = ahead.transfer(pos, chunk);
  if (n > 0)
    operation().on_done(pos, n);
  if (chunk - n <= 1)
    return n; // all went well, or the one sector left is the failing one
  // A transfer of several sectors that fails does not say which sector failed: a device fails
  // the whole of it, and a file system that serves a file in requests of its own (FUSE, NFS)
  // fails it at the first request that meets the failing sector, having moved the requests
  // before it. Find the sector one at a time from where the transfer stopped, so that the good
  // sectors are transferred and only the failing one is reported.
  while (n < chunk && operation().process(pos + n, 1) == 1) {
    operation().on_done(pos + n, 1);
    ++n;
  }
  return n;
}
