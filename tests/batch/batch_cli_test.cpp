// The executable: exit status, files written whole or not at all, standard input and output.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "fakes/scratch.h"

namespace quillon::testing {
namespace {

int RunBatch(const std::string& args) {
  const int rc = std::system((std::string(QUILLON_BATCH_EXE) + " " + args).c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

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
  WriteFile(in, "gender,age_band,raw_score\nf,16-34,12\nf,16-34,99\n");
  EXPECT_EQ(RunBatch(in + " -o " + out), 1);
  EXPECT_NE(ReadFile(out).find("outside the range"), std::string::npos);
}

TEST_F(BatchCliTest, StandardInputAndOutput) {
  WriteFile(in, "gender,age_band,raw_score\nm,55+,5\n");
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
  const Case cases[] = {
      {dir / "missing.csv", "missing.csv: No such file or directory"},
      {dir / "nocol.csv", "nocol.csv: the required column \"age_band\""},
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
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 4);  // no leftovers
}

TEST_F(BatchCliTest, FullDiskKeepsTheEarlierOutput) {
  ScratchDir small;
  TmpfsMount mount(small.path().string(), "size=8k");
  if (!mount.mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
  std::string csv = "gender,age_band,raw_score\n";
  for (int i = 0; i < 500; ++i) csv += "f,16-34,12\n";
  WriteFile(in, csv);
  const std::string target = small / "scored.csv";
  WriteFile(target, "earlier output");
  EXPECT_EQ(RunBatch(in + " -o " + target + " 2> " + err), 2);
  EXPECT_NE(ReadFile(err).find("No space left on device"), std::string::npos) << ReadFile(err);
  EXPECT_EQ(ReadFile(target), "earlier output");
}

}  // namespace
}  // namespace quillon::testing
