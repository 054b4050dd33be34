// The executable's own streams and the names that stand for them, links that point nowhere yet,
// output options that would make the rows unreadable, and rows whose bytes are not UTF-8: each
// through the real tool and a real shell's redirections.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "batch/csv_split.h"
#include "fakes/scratch.h"

namespace quillon::testing {
namespace {

namespace fs = std::filesystem;

// Runs a shell command line in which @QB@ stands for the tool; answers the exit status. The mark
// is one no scratch folder's random name holds (a plain "QB" could stand in one), and the search
// goes on after each replacement.
int Shell(const std::string& line) {
  std::string command = line;
  const std::string mark = "@QB@", tool = QUILLON_BATCH_EXE;
  for (std::size_t at = 0; (at = command.find(mark, at)) != std::string::npos; at += tool.size())
    command.replace(at, mark.size(), tool);
  const int rc = std::system(command.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// nlohmann's strict dump refuses any byte sequence that is not UTF-8.
bool IsValidUtf8(const std::string& text) {
  try {
    static_cast<void>(nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict));
  } catch (const nlohmann::json::exception&) {
    return false;
  }
  return true;
}

class BatchStreamsTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(in, "id,gender,age_band,raw_score\nP1,f,16-34,12\n"); }
  ScratchDir dir;
  std::string in = dir / "in.csv";
  std::string log = dir / "log";
  std::string err = dir / "err";
};

TEST_F(BatchStreamsTest, NamesOfTheOwnStreamsWriteThroughTheDescriptorAndKeepAppending) {
  struct Case {
    std::string args;  // the tool's arguments and redirections, appending to the log
    std::string text;  // what the log gains
  };
  const Case cases[] = {
      {"-o /dev/stdout >> " + log, "P1,female,16-34,12,12,95"},
      {"-o /proc/self/fd/1 >> " + log, "P1,female,16-34,12,12,95"},
      {"-o /dev/fd/3 3>> " + log, "P1,female,16-34,12,12,95"},
      {"-o /dev/null --report /dev/stderr 2>> " + log, "  VOKS  "},
  };
  for (const Case& c : cases) {
    WriteFile(log, "earlier line\n");
    EXPECT_EQ(Shell("@QB@ " + in + " " + c.args), 0) << c.args;
    const std::string got = ReadFile(log);
    EXPECT_EQ(got.rfind("earlier line\n", 0), 0u) << c.args << "\n" << got;
    EXPECT_NE(got.find(c.text), std::string::npos) << c.args << "\n" << got;
    EXPECT_FALSE(fs::is_symlink(log));
  }
}

TEST_F(BatchStreamsTest, OneFileUnderTwoNamesIsRefusedBeforeReading) {
  fs::create_symlink("target.csv", dir.path() / "link.csv");  // dangling: target.csv is still to come
  WriteFile(dir / "kept.csv", "earlier");
  const std::string input = ReadFile(in);
  struct Case {
    std::string line;
    std::string message;
  };
  const Case cases[] = {
      {"@QB@ " + in + " -o " + dir / "link.csv" + " --report " + dir / "target.csv",
       "are the same file"},
      {"@QB@ " + in + " >> " + in, "the output (standard output) is the input " + in +
                                     " itself (input file is output file)"},
      {"@QB@ - < " + in + " >> " + in, "is the input (standard input) itself"},
      {"@QB@ " + in + " -o /dev/stdout >> " + in, "is the input " + in + " itself"},
      {"@QB@ " + in + " -o " + dir / "kept.csv" + " --report /dev/stdout >> " + dir / "kept.csv",
       "are the same file"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shell(c.line + " 2> " + err), 2) << c.line;
    EXPECT_NE(ReadFile(err).find(c.message), std::string::npos) << c.line << "\n" << ReadFile(err);
    EXPECT_EQ(ReadFile(in), input);
    EXPECT_EQ(ReadFile(dir / "kept.csv"), "earlier");
    EXPECT_FALSE(fs::exists(dir / "target.csv"));
  }
}

TEST_F(BatchStreamsTest, AClosedStandardOutputIsAnErrorAndNoOtherFileTakesItsPlace) {
  const std::string report = dir / "report.txt", out = dir / "out.csv";
  EXPECT_EQ(Shell("@QB@ " + in + " --report " + report + " >&- 2> " + err), 2);
  EXPECT_NE(ReadFile(err).find("cannot write -: standard output is closed"), std::string::npos)
      << ReadFile(err);
  EXPECT_FALSE(fs::exists(report));
  // With both outputs named, a closed standard output does not matter, and the rows stay rows.
  EXPECT_EQ(Shell("@QB@ " + in + " -o " + out + " --report " + report + " >&- 2> " + err), 0)
      << ReadFile(err);
  EXPECT_EQ(ReadFile(out).rfind("id,gender,", 0), 0u) << ReadFile(out);
  EXPECT_EQ(ReadFile(report).rfind("Case: P1 (data row 1)\r\n", 0), 0u) << ReadFile(report);
}

TEST_F(BatchStreamsTest, AReaderThatGoesAwayLeavesTheOtherOutputAsItWasAndNoTemporaryFile) {
  std::string csv = "id,gender,age_band,raw_score\n";
  for (int i = 0; i < 20000; ++i) csv += "1,f,16-34,12\n";
  WriteFile(in, csv);
  const std::string out = dir / "out.csv";
  WriteFile(out, "earlier output");
  // head closes the pipe after a few bytes: the tool meets SIGPIPE on its report.
  Shell("@QB@ " + in + " -o " + out + " --report - 2> " + err + " | head -c 100 > " + log);
  EXPECT_EQ(ReadFile(out), "earlier output");
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"in.csv", "out.csv", "log", "err"}));
}

TEST_F(BatchStreamsTest, OptionsThatWouldMakeTheOutputUnreadableAreUsageErrors) {
  struct Case {
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"--report ''", "--report needs a file name"},
      {"-o ''", "-o needs a file name"},
      {"--output-delimiter .", "a digit or a point would split the numbers"},
      {"--output-delimiter 4", "a digit or a point would split the numbers"},
      {"--output-delimiter '\"'", "--output-delimiter"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shell("@QB@ " + in + " " + c.args + " > " + log + " 2> " + err), 2) << c.args;
    EXPECT_NE(ReadFile(err).find(c.message), std::string::npos) << c.args << "\n" << ReadFile(err);
    EXPECT_EQ(ReadFile(log), "");
  }
  // A letter is a delimiter like any other: the fields that hold it are quoted, and the row
  // reads back whole.
  EXPECT_EQ(Shell("@QB@ " + in + " --output-delimiter e > " + log), 0);
  std::istringstream lines(ReadFile(log));
  std::string header, row;
  std::getline(lines, header);
  std::getline(lines, row);
  const auto fields = SplitCsv(row, 'e');
  ASSERT_EQ(fields.size(), 13u) << row;
  EXPECT_EQ(fields[1], "female");
  EXPECT_EQ(fields[9], "49.3889");
}

TEST_F(BatchStreamsTest, TheOutputIsValidUtf8WhateverTheInputBytes) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string options;
  };
  const Case cases[] = {
      {"a row with too many fields, in Latin-1",
       std::string("id,gender,age_band,raw_score\nJ\xF6rg,f,16-34,12,extra\n"), ""},
      {"a row with too few fields, in Latin-1", std::string("id,gender,age_band,raw_score\nJ\xF6rg,f\n"), ""},
      {"UTF-16 that ends in a lone surrogate",
       [] {
         std::string s = "\xFF\xFE";
         for (const char c : std::string("id,gender,age_band,raw_score\n1,f,16-34,1"))
           s += std::string{c, '\0'};
         return s + std::string("\x3D\xD8", 2);
       }(),
       ""},
      {"cp1252 bytes that the code page leaves undefined",
       std::string("id,gender,age_band,raw_score\n\x81\x8D,f,16-34,12,x\n"), "--encoding cp1252"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(in, c.bytes);
    for (const std::string format : {"csv", "jsonl"}) {
      EXPECT_EQ(Shell("@QB@ " + in + " " + c.options + " --format " + format + " > " + log + " 2> " + err), 1)
          << ReadFile(err);
      const std::string output = ReadFile(log);
      EXPECT_TRUE(IsValidUtf8(output)) << format << ": " << output;
      EXPECT_TRUE(IsValidUtf8(ReadFile(err))) << ReadFile(err);
      if (format == "jsonl") {
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);)
          EXPECT_TRUE(nlohmann::json::accept(line)) << line;
      }
    }
  }
}

}  // namespace
}  // namespace quillon::testing
