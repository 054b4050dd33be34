// The executable: exit status, files written whole or not at all, standard input and output.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "batch/batch_process.h"
#include "fakes/scratch.h"

namespace quillon::testing {
namespace {

// Runs the tool through the shell, so `args` may carry redirections. Paths are pasted in unquoted
// and must hold no blank or shell character. The answer is the exit status, or -1 when the command
// did not exit normally.
int RunBatch(const std::string& args) {
  const int rc = std::system((std::string(QUILLON_BATCH_EXE) + " " + args).c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Sees only names directly in `dir`; a nameless temporary file has no entry there. Searching from
// position 0 and asking for 0 makes rfind a test of the prefix.
bool HasTemporaryFile(const std::filesystem::path& dir) {
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind(".quillon-", 0) == 0) return true;
  return false;
}

// Whether the process is writing a temporary file, named or not, in `dir`.
bool WritesInto(pid_t pid, const std::filesystem::path& dir) {
  // Opening the descriptor folder and reading a link report through this code instead of throwing,
  // because the process may have ended or closed a descriptor in the meantime.
  std::error_code error;
  for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = std::filesystem::read_symlink(e.path(), error).string();
    // A nameless file shows as "DIR/#INODE (deleted)", a named one as "DIR/.quillon-XXXXXX".
    if (target.rfind(dir.string() + "/#", 0) == 0 || target.rfind(dir.string() + "/.quillon-", 0) == 0)
      return true;
  }
  return false;
}

std::string ManyRows(int rows) {
  std::string csv = "id,gender,age_band,raw_score\n";
  // Room for the whole text at once: with a million rows the longest, "999999,f,16-34,12" and its
  // line end, takes 18 bytes, and the header takes 29.
  csv.reserve(static_cast<std::size_t>(rows) * 20 + 40);
  for (int i = 0; i < rows; ++i) csv += std::to_string(i) + ",f,16-34,12\n";
  return csv;
}

// GoogleTest builds a new fixture for each test, so no test sees another's files. `dir` must stay
// the first member, as the paths below are built from it in order of declaration.
class BatchCliTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  std::string in = dir / "cases.csv";
  std::string out = dir / "scored.csv";
  std::string err = dir / "err.txt";
};

TEST_F(BatchCliTest, ExitStatusFollowsTheRows) {
  WriteFile(in, "gender,age_band,raw_score\nf,16-34,12\n");
  EXPECT_EQ(RunBatch(in + " -o " + out), 0);
  EXPECT_NE(ReadFile(out).find("49.3889"), std::string::npos);
  // The score 99 is out of range, but that is a matter of the row, not of the run: the output is
  // still written, with the reason in it, and the status is 1 rather than the 2 of a failed run.
  WriteFile(in, "gender,age_band,raw_score\nf,16-34,12\nf,16-34,99\n");
  EXPECT_EQ(RunBatch(in + " -o " + out), 1);
  EXPECT_NE(ReadFile(out).find("outside the range"), std::string::npos);
}

TEST_F(BatchCliTest, StandardInputAndOutput) {
  WriteFile(in, "gender,age_band,raw_score\nm,55+,5\n");
  // The shell takes the redirections out wherever they stand, so the tool sees only "- --level
  // 90". No -o is given, which sends the result to standard output.
  EXPECT_EQ(RunBatch("- < " + in + " > " + out + " --level 90"), 0);
  EXPECT_NE(ReadFile(out).find(",5,90,0,771,2085,"), std::string::npos) << ReadFile(out);
}

TEST_F(BatchCliTest, FailuresLeaveAnExistingOutputAsItWas) {
  WriteFile(out, "earlier output");
  struct Case {
    std::string args;
    std::string message;
  };
  WriteFile(dir / "nocol.csv", "gender,raw_score\nf,12\n");
  // The table holds only paths and texts, so the input file may be written after it. missing.csv
  // is never created, and the empty arguments leave the tool with nothing but the -o added in the
  // loop.
  const Case cases[] = {
      {dir / "missing.csv", "missing.csv: No such file or directory"},
      {dir / "nocol.csv", "nocol.csv: the header row lacks the column(s) age_band (or age)"},
      {"--level 80 " + in, "--level"},
      {"", "INPUT is required"},
      {in + " --report " + dir.path().string(), "Is a directory"},
  };
  WriteFile(in, "gender,age_band,raw_score\nf,16-34,12\n");
  for (const Case& c : cases) {
    EXPECT_EQ(RunBatch(c.args + " -o " + out + " 2> " + err), 2) << c.args;
    EXPECT_NE(ReadFile(err).find(c.message), std::string::npos) << ReadFile(err);
    EXPECT_EQ(ReadFile(out), "earlier output");
  }
  // The four are cases.csv, nocol.csv, scored.csv and err.txt; a temporary file left by one of the
  // failed runs would make it five.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 4);  // no leftovers
}

// A disk that fills as the output is written keeps the file that was there: CSV written as it
// is scored, and an SPSS file of so many rows that they are put in the file at their places
// while the study is still being scored, before its dictionary.
TEST_F(BatchCliTest, FullDiskKeepsTheEarlierOutput) {
  struct Case {
    int rows;
    const char* output;
    const char* size;
  };
  for (const Case& c : {Case{500, "scored.csv", "size=8k"}, Case{100000, "scored.sav", "size=2m"}}) {
    ScratchDir small;
    TmpfsMount mount(small.path().string(), c.size);
    if (!mount.mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
    std::string csv = "id,gender,age_band,raw_score\n";
    for (int i = 0; i < c.rows; ++i) {
      csv += 'P';
      csv += std::to_string(1000000 + i) + ",f,16-34," + std::to_string(5 + i % 21) + "\n";
    }
    WriteFile(in, csv);
    const std::string target = small / c.output;
    WriteFile(target, "earlier output");
    EXPECT_EQ(RunBatch(in + " --keep-columns -o " + target + " 2> " + err), 2) << c.output;
    const std::string told = ReadFile(err);
    EXPECT_NE(told.find("No space left on device"), std::string::npos) << told;
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    EXPECT_EQ(ReadFile(target), "earlier output") << c.output;
    EXPECT_FALSE(HasTemporaryFile(small.path())) << c.output;
  }
}

TEST_F(BatchCliTest, AnOutputThatIsTheInputOrTheOtherOutputIsRefused) {
  const std::string input = "gender,age_band,raw_score\nf,16-34,12\n";
  WriteFile(in, input);
  // The link has another name but leads to the same file, so comparing the path texts would not be
  // enough to refuse it.
  std::filesystem::create_symlink(in, dir / "alias.csv");
  WriteFile(dir / "both.txt", "earlier");
  struct Case {
    std::string args;
    std::string message;
  };
  // The operator `/` binds tighter than `+`, so each path is complete before it is joined to the
  // text. new.csv does not exist and both.txt does: two outputs with one target are refused in
  // either state.
  const Case cases[] = {
      {in + " -o " + in, "the output " + in + " is the input " + in + " itself"},
      {in + " --report " + in, "the report " + in + " is the input " + in + " itself"},
      {in + " -o " + dir / "alias.csv", "is the input " + in + " itself"},
      {"- -o " + in + " < " + in, "is the input (standard input) itself"},
      {in + " -o " + dir / "new.csv" + " --report " + dir / "new.csv",
       "the output " + dir / "new.csv" + " and the report " + dir / "new.csv" + " are the same file"},
      {in + " -o " + dir / "both.txt" + " --report " + dir / "both.txt", "are the same file"},
      {in + " -o - --report -", "only one of them"},
  };
  for (const Case& c : cases) {
    // Standard output is caught in a file to show that a refused run prints nothing there, not
    // even when both outputs are "-".
    EXPECT_EQ(RunBatch(c.args + " 2> " + err + " > " + dir / "stdout"), 2) << c.args;
    EXPECT_NE(ReadFile(err).find(c.message), std::string::npos) << c.args << "\n" << ReadFile(err);
    EXPECT_EQ(ReadFile(in), input);
    EXPECT_EQ(ReadFile(dir / "both.txt"), "earlier");
    EXPECT_FALSE(std::filesystem::exists(dir / "new.csv"));
    EXPECT_EQ(ReadFile(dir / "stdout"), "");
  }
  // Devices may take both outputs.
  EXPECT_EQ(RunBatch(in + " -o /dev/null --report /dev/null"), 0);
}

TEST_F(BatchCliTest, DashIsStandardOutput) {
  WriteFile(in, "gender,age_band,raw_score\nm,55+,5\n");
  const std::string report = dir / "report.txt";
  EXPECT_EQ(RunBatch(in + " -o - --report " + report + " > " + out), 0);
  // The same case as in StandardInputAndOutput, now without --level: 95 stands where 90 stood, so
  // 95 is the default.
  EXPECT_NE(ReadFile(out).find(",5,95,0,771,2085,"), std::string::npos) << ReadFile(out);
  EXPECT_NE(ReadFile(report).find("  VOKS  "), std::string::npos);
  EXPECT_EQ(RunBatch(in + " -o " + dir / "scored.csv" + " --report - > " + dir / "shown.txt"), 0);
  // The report must be the same byte for byte whether it goes to a file or to standard output.
  EXPECT_EQ(ReadFile(dir / "shown.txt"), ReadFile(report));
}

TEST_F(BatchCliTest, OutputsAreCommittedTogetherOrNotAtAll) {
  WriteFile(in, ManyRows(200));
  WriteFile(out, "earlier output");
  // A report that cannot even be started.
  EXPECT_EQ(RunBatch(in + " -o " + out + " --report " + dir / "no/such/folder.txt" + " 2> " + err), 2);
  EXPECT_NE(ReadFile(err).find("No such file or directory"), std::string::npos) << ReadFile(err);
  EXPECT_EQ(ReadFile(out), "earlier output");
  // A report that fills its disk half-way, after the output was written in full.
  ScratchDir small;
  // Only the report goes to this disk. With 200 rows it overflows 16 KiB once a row takes 82 bytes
  // or more, while the scored output has room in `dir`.
  TmpfsMount mount(small.path().string(), "size=16k");
  // The skip leaves the test here; the checks above have run by then and still count.
  if (!mount.mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
  EXPECT_EQ(RunBatch(in + " -o " + out + " --report " + small / "report.txt" + " 2> " + err), 2);
  EXPECT_NE(ReadFile(err).find("No space left on device"), std::string::npos) << ReadFile(err);
  EXPECT_EQ(ReadFile(out), "earlier output");
  // Both folders are searched, the one with room and the full one, since the run had an output in
  // each.
  EXPECT_FALSE(HasTemporaryFile(dir.path()));
  EXPECT_FALSE(HasTemporaryFile(small.path()));
}

TEST_F(BatchCliTest, OutputsKeepOrGetTheUsualPermissions) {
  WriteFile(in, "gender,age_band,raw_score\nf,16-34,12\n");
  WriteFile(out, "earlier");
  ::chmod(out.c_str(), 0644);
  const std::string fresh = dir / "fresh.csv";
  // RunBatch puts the tool first on the command line, so it cannot set the umask; here the same
  // shell sets it and the tool inherits it.
  const int rc = std::system(("umask 022; " + std::string(QUILLON_BATCH_EXE) + " " + in + " -o " +
                              out + " --report " + fresh).c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 0);
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  // st_mode also holds the file type; the mask leaves just the permission bits to compare.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);  // 0666 less the umask, not 0600
}

TEST_F(BatchCliTest, SigtermMidRunLeavesTheEarlierOutputAndNoTemporaryFile) {
  // A million rows keep the run busy long enough for the signal to arrive while it is still
  // writing.
  WriteFile(in, ManyRows(1000000));
  WriteFile(out, "earlier output");
  // The look into /proc and the signal both go by this pid, so it must be the tool's own and not
  // that of a shell around it.
  const pid_t pid = StartBatch(in + " -o " + out + " 2> " + err);
  // A hang limit, far above the moment a loaded machine starts writing.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  while (!WritesInto(pid, dir.path()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Asked again because the loop also ends at the deadline, and a signal sent before the writing
  // began would prove nothing.
  ASSERT_TRUE(WritesInto(pid, dir.path())) << "the run never started writing";
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The run must die of the signal itself: a handler that tidied up and then exited with a status
  // would fail here.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before the signal came";
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(ReadFile(out), "earlier output");
  EXPECT_FALSE(HasTemporaryFile(dir.path()));
}

// The tool reads at most a 16 MiB row at a time; an AddressSanitizer build keeps shadow memory and
// freed blocks besides, a few times as much.
#ifdef __SANITIZE_ADDRESS__
constexpr long kPeakRssLimitKiB = 256 * 1024;
#else
constexpr long kPeakRssLimitKiB = 64 * 1024;
#endif

TEST_F(BatchCliTest, EndlessOrHostileInputEndsInBoundedMemory) {
  WriteFile(dir / "field.csv", "id,gender,age_band,raw_score\n1,f,16-34,12\n2,f,16-34," +
                                   std::string(2 << 20, '1') + "\n");
  WriteFile(dir / "line.csv", "id,gender,age_band,raw_score,x\n1,f,16-34,12," +
                                  [] {
                                    std::string s;
                                    for (int i = 0; i < 20; ++i) s += std::string((1 << 20) - 10, 'a') + ",";
                                    return s;
                                  }() + "\n");
  struct Case {
    std::string input;
    std::string message;
  };
  const Case cases[] = {
      {"/dev/zero", "the header row has a field longer than 1 MiB"},
      {dir / "field.csv", "data row 2 has a field longer than 1 MiB"},
      {dir / "line.csv", "data row 1 is longer than 16 MiB"},
      {dir / "columns.csv", "the header row has more than 65,536 columns"},
  };
  WriteFile(dir / "columns.csv", std::string(16000000, ',') + "\n");
  for (const Case& c : cases) {
    const pid_t pid = StartBatch(c.input + " -o " + out + " 2> " + err);
    int status = 0;
    rusage usage{};
    ASSERT_EQ(::wait4(pid, &status, 0, &usage), pid);
    ASSERT_TRUE(WIFEXITED(status)) << c.input;
    EXPECT_EQ(WEXITSTATUS(status), 2) << c.input;
    EXPECT_NE(ReadFile(err).find(c.message), std::string::npos) << ReadFile(err);
    EXPECT_LT(usage.ru_maxrss, kPeakRssLimitKiB) << c.input << ": peak RSS in KiB";
  }
}

#if QUILLON_STAT_FILES
// A survey's SPSS file of hundreds of variables, its rows some kilobytes each: the rows written
// in parts side by side hold a few of those parts at a time, whatever a row's width. (Parts of a
// thousand rows held 59 MB here.) The peak is GNU time's: a child forked from this test process
// would count the test's own memory, which it starts with.
#ifdef __SANITIZE_ADDRESS__
constexpr long kWideRowsLimitKiB = 120 * 1024;
#else
constexpr long kWideRowsLimitKiB = 24 * 1024;
#endif

TEST_F(BatchCliTest, WideRowsIntoSpssInBoundedMemory) {
  std::string csv = "id,gender,age_band,raw_score";
  for (int q = 1; q <= 600; ++q) csv += ",q" + std::to_string(q);
  csv += '\n';
  for (int r = 0; r < 8000; ++r) {
    csv += std::to_string(r) + ",f,16-34," + std::to_string(5 + r % 21);
    for (int q = 1; q <= 600; ++q) csv += ',' + std::to_string((r * q) % 97) + ".5";
    csv += '\n';
  }
  WriteFile(in, csv);
  const std::string sav = dir / "wide.sav", again = dir / "again.sav";
  const std::string peak = dir / "peak.txt";
  for (const std::string& args : {in + " --keep-columns -o " + sav, sav + " --keep-columns -o " + again}) {
    const std::string command = "/usr/bin/time -f %M -o " + peak + " " + QUILLON_BATCH_EXE + " " + args + " 2> " + err;
    ASSERT_EQ(std::system(command.c_str()), 0) << args << ": " << ReadFile(err);
    EXPECT_LT(std::stol(ReadFile(peak)), kWideRowsLimitKiB) << args << ": peak RSS in KiB";
  }
  EXPECT_GT(std::filesystem::file_size(again), std::filesystem::file_size(sav));
}
#endif

TEST_F(BatchCliTest, ALineOfExactly16MiBIsRead) {
  // Four fields and 16 fillers under 1 MiB each, with their 19 commas: 16,777,216 bytes before the
  // line end, which is the limit itself, not over it.
  std::string header = "id,gender,age_band,raw_score";
  std::string line = "1,f,16-34,12";
  for (int i = 0; i < 16; ++i) {
    header += ",x";
    header += std::to_string(i);
    line += ',';
    // Fifteen fillers with their commas take 1 MiB each. The last is 12 bytes shorter, which makes
    // room for the 12 bytes the line starts with.
    line.append((1 << 20) - (i == 15 ? 13 : 1), 'a');
  }
  // Guards the sum above: if the row's start is edited, the test stops here instead of checking
  // some other length.
  ASSERT_EQ(line.size(), std::size_t{16} << 20);
  WriteFile(in, header + "\n" + line + "\n");
  EXPECT_EQ(RunBatch(in + " -o " + out + " 2> " + err), 0) << ReadFile(err);
  // One byte more makes 16,777,217. The last filler is still under 1 MiB, so the line limit alone
  // can refuse the row.
  WriteFile(in, header + "\n" + line + "a\n");
  EXPECT_EQ(RunBatch(in + " -o " + out + " 2> " + err), 2);
  EXPECT_NE(ReadFile(err).find("data row 1 is longer than 16 MiB"), std::string::npos) << ReadFile(err);
}

// Writes to /dev/full fail with "No space left on device". The pipeline's status is that of its
// last command, timeout, which passes on the tool's own status or gives 124 when the time is up;
// `yes` ends once nobody reads its pipe.
TEST_F(BatchCliTest, AWriteErrorStopsTheRunAtOnce) {
  // An endless input: only stopping at the first failed write ends this run (timeout only ends
  // a run that never stops).
  const int rc = std::system(("(echo gender,age_band,raw_score; yes f,16-34,12) | timeout 300 " +
                              std::string(QUILLON_BATCH_EXE) + " - -o /dev/full 2> " + err)
                                 .c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 2) << "124 means it read on after the write failed";
  EXPECT_NE(ReadFile(err).find("/dev/full: No space left on device"), std::string::npos)
      << ReadFile(err);
}

}  // namespace
}  // namespace quillon::testing
