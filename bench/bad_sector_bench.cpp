// What one slow bad sector, and a stretch of them, costs each walk of the engine. A failing disk
// takes seconds over a bad sector before it gives up (it retries), so a wipe of such a disk is as
// long as the number of times a pass goes back to a sector it already knows to be bad; and bad
// sectors rarely come alone: a scratch or a worn zone spans hundreds or thousands of them.
//
// The device is a loop device over the tests' FUSE file system (tests/support/faulty_disk.cpp),
// --mib MiB (16) of --sector-size bytes a sector (512), wiped whole. Its one bad sector lies in the
// middle of the range, at the lowest sector of a chunk at every size (so a walk downwards meets it
// last in its chunk and probes every sector above it on its own first; --sector 16383 puts it at
// the top of a chunk, where a walk upwards does): every request that touches it fails, reads and
// writes alike, after the file system has held it --hold-ms milliseconds (200). The same wipe of
// the same device without the bad sector runs beside it. For each walk and size the benchmark
// prints the attempts on the bad sectors in each pass (the requests that touched them, all of
// which failed, from the file system's request log, where the flush that ends each writing pass
// divides the passes), the sectors the passes asked the file system for, the time of each pass
// with the bad sectors and of the whole wipe without them, and the difference in attempts' time
// per pass, against the goal of at most 4 for one bad sector (none with --hold-ms 0).
//
// The walks: "forward" and "reverse" (a wipe of one pattern pass), each with its verifying pass
// ("+verify"), and "random", the random first pass of "dod_h" (the engine is ended after it); and
// "stretch" and "reverse-stretch", the forward and the reverse walk with their verifying passes
// over --stretch bad sectors side by side (32) from that sector on, each skip one sector without
// doubling, so that the walk meets every sector of the stretch: their goal is 4 and an attempt
// and a tenth a sector of the stretch (one attempt a sector, and the error reply of each skip).
//
//   bad_sector_bench [--engine PATH] [--hold-ms N] [--sector N] [--sizes 256,2048,8192]
//                    [--walks forward,forward+verify,reverse,reverse+verify,random,stretch]
//                    [--stretch N] [--sector-size N] [--mib N]
//
// --engine names another cvwdrv (an older build, say) to measure instead of the one built with
// this benchmark. Needs root and /dev/fuse; says so and ends when one is missing.
#include "EngineClient.h"
#include "EngineWipe.h"
#include "FaultyDisk.h"
#include "LinuxMachine.h"
#include "LogRedirect.h"
#include "LoopDevice.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t sectorSize = 512;
std::uint64_t sectors = 0;
std::uint64_t badSector = 0;
std::uint64_t stretchLength = 32;

struct Walk {
  std::string name;
  std::string mode;
  bool verify;
  bool firstPassOnly;
  bool stretch; // over the stretch of bad sectors, skipping one sector at a time
};

// How many bad sectors the walk meets, side by side from the bad sector on.
std::uint64_t bad_length(const Walk& walk) { return walk.stretch ? stretchLength : 1; }

// The most attempts' time that a pass of the walk may cost over the clean wipe: three attempts at
// one bad sector and one to spare; over a stretch, an attempt a sector more, and a tenth of one
// for the error reply that each skip waits for.
double goal(const Walk& walk) {
  return walk.stretch ? 4 + 1.1 * static_cast<double>(stretchLength) : 4;
}

// One pass as the engine announced it: its state and how long it took, in seconds.
struct Pass {
  std::string state;
  double seconds = -1;
};

// One wipe of the device: its passes, and from the request log the attempts on the bad sector in
// each of them and the sectors that they asked for in all.
struct Run {
  std::vector<Pass> passes;
  std::vector<int> attempts;
  std::uint64_t sectorsAsked = 0;
  std::string failure; // why there are no figures
};

// Follows the wipe `command` to its end (or, with `firstPassOnly`, to the end of its first pass,
// when the engine is ended), answering every message that waits.
std::vector<Pass> follow(const std::string& engine, const std::string& command, bool firstPassOnly,
                         const std::string& dir) {
  std::vector<Pass> passes;
  EngineClient client(engine, {"command=interactive", "dbg=null"}, dir + "/stderr.txt");
  std::string line;
  if (!client.receive(line))
    return passes;
  client.send(command);
  Clock::time_point start;
  while (client.receive(line, 3600)) {
    const std::string status = status_of(line);
    if (line.find("\"set_state\"") != std::string::npos) {
      config::Value message(config::Value::Object);
      message.parse(line.c_str());
      passes.push_back({message.get_string("set_state") + " " +
                            std::to_string(message.get_number("set_state_index")),
                        -1});
      start = Clock::now();
    } else if (line.find("\"done\":true") != std::string::npos && !passes.empty()) {
      passes.back().seconds = std::chrono::duration<double>(Clock::now() - start).count();
      if (firstPassOnly)
        break;
    } else if (status == "error" || status == "done") {
      client.send("\"response\":\"ok\"");
    } else if (status == "ready") {
      break;
    }
  }
  client.close_input(); // the engine ends at its next transfer
  client.wait();
  return passes;
}

Run run_walk(const std::string& engine, const Walk& walk, std::uint64_t perTime, bool bad,
             unsigned holdMs) {
  Run run;
  const std::uint64_t badLength = bad_length(walk);
  FaultyDisk::Faults faults;
  faults.sector = static_cast<unsigned>(sectorSize);
  if (bad) {
    faults.badWrite = faults.badRead = std::to_string(badSector) + "+" + std::to_string(badLength);
    faults.holdMs = holdMs;
  }
  faults.logged = true;
  FaultyDisk faulty(sectors * sectorSize, faults);
  if (!faulty.why_not().empty()) {
    run.failure = faulty.why_not();
    return run;
  }
  LoopDevice loop(faulty.file(), static_cast<unsigned>(sectorSize));
  if (!loop.why_not().empty()) {
    run.failure = loop.why_not();
    return run;
  }
  // Requests no larger than one of the file system's, so that each fails or works whole.
  std::ofstream("/sys/block/" + loop.name() + "/queue/max_sectors_kb") << 512;
  g_setenv("CVW_LOOP_DEVICES", loop.name().c_str(), TRUE);
  g_unsetenv("CVW_MACHINE");
  std::vector<std::string> names;
  {
    const LogRedirect quiet(LogRedirect::Lines::Discarded); // the devices that are no drives
    names = platform::linux_drive_names();
  }
  if (names.empty() || names.back() != loop.name()) {
    run.failure = "the loop device is not the last drive";
    return run;
  }
  const std::string path = "\\\\.\\PhysicalDrive" + std::to_string(names.size() - 1);
  gchar* made = g_dir_make_tmp("cvw-bench-XXXXXX", nullptr);
  const std::string dir = made != nullptr ? made : "/tmp";
  g_free(made);
  std::string line = raw_wipe_line(walk.mode, path, sectorSize, sectors, perTime, walk.verify);
  if (walk.stretch) {
    config::Value command(config::Value::Object);
    command.parse(line.c_str());
    command.set("jumpAfterErrorDouble", false);
    line = command.to_string(config::Braces::Omitted, config::Layout::OneLine);
  }
  run.passes = follow(engine, line, walk.firstPassOnly, dir);
  g_unsetenv("CVW_LOOP_DEVICES");
  std::remove((dir + "/stderr.txt").c_str());
  g_rmdir(dir.c_str());
  // The requests of each pass: a pass that writes ends with a flush (and the engine flushes
  // before its first pass). Those of a pass after the first, when the engine was ended after
  // it, are left out.
  run.attempts.assign(1, 0);
  bool passBegun = false;
  std::istringstream log(faulty.log());
  long long began = 0, ended = 0;
  std::string kind, outcome;
  std::uint64_t first = 0, count = 0;
  while (log >> began >> ended >> kind >> first >> count >> outcome) {
    if (kind == "sync") {
      if (passBegun)
        run.attempts.push_back(0);
      passBegun = false;
      continue;
    }
    passBegun = true;
    if (run.attempts.size() > run.passes.size())
      continue;
    run.sectorsAsked += count;
    if (first < badSector + badLength && badSector < first + count)
      ++run.attempts.back();
  }
  if (run.passes.empty())
    run.failure = "the engine sent no pass";
  return run;
}

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> items;
  std::istringstream in(text);
  for (std::string item; std::getline(in, item, ',');)
    items.push_back(item);
  return items;
}

} // namespace

int main(int argc, char** argv) {
  std::string engine = CVWDRV_PATH;
  unsigned holdMs = 200;
  std::vector<std::uint64_t> sizes{256, 2048, 8192};
  std::vector<std::string> walkNames{"forward",        "forward+verify", "reverse",
                                     "reverse+verify", "random",         "stretch"};
  std::uint64_t mib = 16;
  bool badSectorGiven = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const std::string value = argv[i + 1];
    if (option == "--engine") {
      engine = value;
    } else if (option == "--sector") {
      badSector = std::strtoull(value.c_str(), nullptr, 10);
      badSectorGiven = true;
    } else if (option == "--stretch") {
      stretchLength = std::max<std::uint64_t>(std::strtoull(value.c_str(), nullptr, 10), 1);
    } else if (option == "--sector-size") {
      sectorSize = std::max<std::uint64_t>(std::strtoull(value.c_str(), nullptr, 10), 512);
    } else if (option == "--mib") {
      mib = std::max<std::uint64_t>(std::strtoull(value.c_str(), nullptr, 10), 1);
    } else if (option == "--hold-ms") {
      holdMs = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (option == "--sizes") {
      sizes.clear();
      for (const std::string& size : split(value))
        sizes.push_back(std::strtoull(size.c_str(), nullptr, 10));
    } else if (option == "--walks") {
      walkNames = split(value);
    } else {
      std::fprintf(stderr, "bad_sector_bench: cannot take %s %s\n", option.c_str(), value.c_str());
      return 2;
    }
  }
  sectors = (mib << 20) / sectorSize;
  badSector = std::min(badSectorGiven ? badSector : sectors / 2, sectors - 1);
  stretchLength = std::min(stretchLength, sectors - badSector);
  const std::vector<Walk> known{{"forward", "forward", false, false, false},
                                {"forward+verify", "forward", true, false, false},
                                {"reverse", "reverse", false, false, false},
                                {"reverse+verify", "reverse", true, false, false},
                                {"random", "dod_h", false, true, false},
                                {"stretch", "forward", true, false, true},
                                {"reverse-stretch", "reverse", true, false, true}};
  std::printf("one bad sector (%llu) in the middle of a %llu MiB loop device over FUSE (sectors of "
              "%llu bytes), each request that touches it held %u ms; the stretch: %llu bad sectors "
              "from it on; engine %s\n",
              static_cast<unsigned long long>(badSector), static_cast<unsigned long long>(mib),
              static_cast<unsigned long long>(sectorSize), holdMs,
              static_cast<unsigned long long>(stretchLength), engine.c_str());
  std::printf("%-16s %6s %12s %10s %16s %10s %18s %6s\n", "walk", "size", "attempts", "MiB asked",
              "bad s", "clean s", "excess/attempt", "goal");
  bool allMet = true;
  for (const std::string& name : walkNames) {
    const Walk* walk = nullptr;
    for (const Walk& w : known)
      if (w.name == name)
        walk = &w;
    if (walk == nullptr) {
      std::fprintf(stderr, "bad_sector_bench: no walk %s\n", name.c_str());
      return 2;
    }
    for (std::uint64_t perTime : sizes) {
      const Run bad = run_walk(engine, *walk, perTime, true, holdMs);
      const Run clean = run_walk(engine, *walk, perTime, false, holdMs);
      if (!bad.failure.empty() || !clean.failure.empty()) {
        std::printf("%-16s %6llu  %s\n", name.c_str(), static_cast<unsigned long long>(perTime),
                    (bad.failure.empty() ? clean.failure : bad.failure).c_str());
        if (bad.failure.find("not root") != std::string::npos ||
            bad.failure.find("fuse") != std::string::npos)
          return 0;
        continue;
      }
      // The passes' excess over the clean wipe, in attempts' time; the worst pass counts. Without
      // a hold there is no attempts' time, and no goal.
      std::string excess, badSeconds;
      double worst = 0, cleanSeconds = 0;
      for (std::size_t p = 0; p < bad.passes.size(); ++p) {
        const double clean_ = p < clean.passes.size() ? clean.passes[p].seconds : 0;
        const double e = holdMs > 0 ? (bad.passes[p].seconds - clean_) / (holdMs / 1000.0) : 0;
        worst = std::max(worst, e);
        cleanSeconds += clean_;
        char figure[32];
        std::snprintf(figure, sizeof figure, "%s%.1f", excess.empty() ? "" : "+", e);
        excess += figure;
        std::snprintf(figure, sizeof figure, "%s%.2f", badSeconds.empty() ? "" : "+",
                      bad.passes[p].seconds);
        badSeconds += figure;
      }
      std::string attempts;
      for (std::size_t p = 0; p < bad.passes.size() && p < bad.attempts.size(); ++p)
        attempts += (p > 0 ? "+" : "") + std::to_string(bad.attempts[p]);
      const bool met = worst <= goal(*walk);
      allMet = allMet && met;
      std::printf("%-16s %6llu %12s %10.1f %16s %10.2f %18s %6s\n", name.c_str(),
                  static_cast<unsigned long long>(perTime), attempts.c_str(),
                  static_cast<double>(bad.sectorsAsked * sectorSize) / (1 << 20),
                  badSeconds.c_str(), cleanSeconds, holdMs > 0 ? excess.c_str() : "-",
                  holdMs == 0 ? "-"
                  : met       ? "met"
                              : "missed");
      std::fflush(stdout);
    }
  }
  std::printf("(attempts: requests that touched the bad sectors in each pass; bad s: each pass's "
              "time; excess/attempt: each pass's time over the clean wipe's, in attempts' time; "
              "goal: at most 4 in every pass, over a stretch 1.1 attempts a sector more)\n");
  return allMet ? 0 : 1;
}
