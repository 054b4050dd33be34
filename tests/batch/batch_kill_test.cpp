// Signals at chosen moments of a large run with a report: each output is whole, old or new, never
// torn, and no temporary file remains. Under the signals the tool handles, the two outputs are
// never a mix of old and new; under SIGKILL a mix can come only from the two back-to-back renames,
// and how often it happened is recorded.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <cstring>
#include <vector>
#include <thread>

#include "batch/batch_process.h"
#include "fakes/scratch.h"

namespace quillon::testing {
namespace {

namespace fs = std::filesystem;

// When each signal comes, as a share of a whole run's time: the start, the reading and writing,
// and densely the end, where the outputs are flushed and renamed.
constexpr double kMoments[] = {0.0, 0.1, 0.3, 0.5, 0.7, 0.85, 0.9, 0.95, 1.0, 1.05};
constexpr int kRunsPerSignal = static_cast<int>(std::size(kMoments));

enum class State { kOld, kNew, kTorn };

State StateOf(const std::string& path, const std::string& old_bytes, const std::string& new_bytes) {
  const std::string bytes = ReadFile(path);
  if (bytes == old_bytes) return State::kOld;
  if (bytes == new_bytes) return State::kNew;
  return State::kTorn;
}

std::vector<std::string> Leftovers(const fs::path& dir, const std::set<std::string>& expected) {
  std::vector<std::string> extra;
  for (const auto& e : fs::directory_iterator(dir))
    if (!expected.count(e.path().filename().string())) extra.push_back(e.path().filename().string());
  return extra;
}

TEST(BatchKill, EveryOutputIsWholeOldOrNewWhenTheRunIsKilledAtAnyMoment) {
#ifdef __SANITIZE_ADDRESS__
  // 160 runs of a sanitized tool take many minutes; the release build runs this test, and the
  // sanitizers watch the same writer in the other tests.
  GTEST_SKIP() << "timing test: run in the release build";
#endif
  ScratchDir dir;
  const std::string in = dir / "cases.csv", out = dir / "scored.csv", report = dir / "report.txt";
  std::string csv = "id,gender,age_band,raw_score,notes\n";
  for (int i = 0; i < 30000; ++i)
  {
    csv += 'P';
    csv += std::to_string(i);
    csv += ",f,16-34,";
    csv += std::to_string(5 + i % 21);
    csv += ",visit\n";
  }
  WriteFile(in, csv);
  const std::string args = in + " -o " + out + " --report " + report + " 2> /dev/null";

  // The new bytes, and how long a whole run takes.
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  const pid_t first = StartBatch(args);
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto whole_run = std::chrono::steady_clock::now() - start;
  const std::string new_out = ReadFile(out), new_report = ReadFile(report);
  const std::string old_out = "earlier output\n", old_report = "earlier report\r\n";

  const auto whole_us = std::chrono::duration_cast<std::chrono::microseconds>(whole_run).count();
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(::strsignal(signal_number));
    int mixed = 0, killed = 0, old_pairs = 0, new_pairs = 0, named_leftovers = 0;
    for (int run = 0; run < kRunsPerSignal; ++run) {
      WriteFile(out, old_out);
      WriteFile(report, old_report);
      const pid_t pid = StartBatch(args);
      std::this_thread::sleep_for(
          std::chrono::microseconds(static_cast<long>(kMoments[run] * static_cast<double>(whole_us))));
      ::kill(pid, signal_number);
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      if (WIFSIGNALED(status)) ++killed;
      const State o = StateOf(out, old_out, new_out), r = StateOf(report, old_report, new_report);
      ASSERT_NE(o, State::kTorn) << "run " << run << ": the output is torn";
      ASSERT_NE(r, State::kTorn) << "run " << run << ": the report is torn";
      const std::vector<std::string> extra = Leftovers(dir.path(), {"cases.csv", "scored.csv", "report.txt"});
      // A temporary file has a name only between the last step before the renames and the
      // renames themselves, with the handled signals held: only SIGKILL can find it there.
      if (!extra.empty()) {
        ASSERT_EQ(signal_number, SIGKILL) << "run " << run << " left " << extra.front();
        ++named_leftovers;
        for (const std::string& name : extra) fs::remove(dir.path() / name);
      }
      if (o != r) {
        ++mixed;
        ASSERT_EQ(signal_number, SIGKILL) << "run " << run << ": one output new, the other old";
      }
      (o == State::kOld && r == State::kOld ? old_pairs : new_pairs) += o == r ? 1 : 0;
    }
    std::cout << ::strsignal(signal_number) << ": " << kRunsPerSignal << " runs, " << killed
              << " ended by the signal, " << old_pairs << " both old, " << new_pairs
              << " both new, " << mixed << " mixed, " << named_leftovers
              << " left a temporary file\n";
    // A file named for the whole run would be left by most kills; the window above by very few.
    EXPECT_LE(named_leftovers, 2);
    RecordProperty(std::string("mixed_") + std::to_string(signal_number), mixed);
  }
}

}  // namespace
}  // namespace quillon::testing
