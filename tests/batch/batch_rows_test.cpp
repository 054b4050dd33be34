// Every scored row right and traceable to its person, through the real tool: impossible ages,
// missing-value codes, columns that merely share a field's name, age-band spellings and codes,
// the input columns kept beside the scores, and a report entry for every row.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "batch/csv_split.h"
#include "fakes/scratch.h"

namespace quillon::testing {
namespace {

// What one run of the tool left behind. status stays -1 unless the command exited by itself; rows
// holds the data rows only, since the header line is kept apart.
struct Outcome {
  int status = -1;
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  std::string report, errors;
};

// Runs the tool once on csv in a scratch directory of its own and reads the three files back while
// dir is still alive, so callers work on copies and need no paths.
Outcome Batch(const std::string& csv, const std::string& args) {
  ScratchDir dir;
  WriteFile(dir / "in.csv", csv);
  // The command goes through the shell, so a test may quote inside args, as in --na '999, -99
  // ,n/a', to pass blanks within one argument. The / of ScratchDir binds tighter than +, so each
  // path is formed before it is joined to the text.
  const int rc = std::system((std::string(QUILLON_BATCH_EXE) + " " + dir / "in.csv" + " " + args +
                              " -o " + dir / "out.csv" + " --report " + dir / "report.txt" + " 2> " +
                              dir / "err.txt")
                                 .c_str());
  Outcome r;
  // system() returns a wait status, not the exit code. The -1 cannot be mistaken for a real exit
  // code, which is 0 to 255.
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  std::istringstream lines(ReadFile(dir / "out.csv"));
  std::string line;
  // Lines are cut at each newline before they are split, so a field holding a line break would
  // count as two rows; inputs given to Batch should lead to none in the output. Empty output
  // leaves header and rows empty.
  if (std::getline(lines, line)) r.header = SplitCsv(line);
  while (std::getline(lines, line)) r.rows.push_back(SplitCsv(line));
  r.report = ReadFile(dir / "report.txt");
  r.errors = ReadFile(dir / "err.txt");
  return r;
}

// Columns of the tool's output (without --keep-columns).
enum { kId, kGender, kAgeBand, kRawScore, kScore, kLevel, kPr = 9, kError = 12 };

// An empty reason is what marks a row as scored. Only then are band and level compared, so refused
// cases leave both empty.
struct RowCase {
  const char* what;
  std::string row;      // the data row under the header of its table
  std::string band;     // the age band found, when scored
  std::string level;    // the level scored at, when scored
  std::string reason;   // the reason, when refused
};

// Scores all the cases as one table in one run and matches output to case by position, so a
// dropped or reordered row shows up too. The ASSERT_ macros need a void function and leave only
// this one: the calling test goes on with its next table.
void CheckRows(const std::string& header, const std::string& args, const std::vector<RowCase>& cases) {
  std::string csv = header + "\n";
  for (const RowCase& c : cases) csv += c.row + "\n";
  const Outcome r = Batch(csv, args);
  ASSERT_EQ(r.rows.size(), cases.size()) << r.errors;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const RowCase& c = cases[i];
    const std::vector<std::string>& got = r.rows[i];
    // Guards the indexes below: kError is 12, the last of 13 columns.
    ASSERT_EQ(got.size(), 13u) << c.what;
    EXPECT_EQ(got[kError], c.reason) << c.what;
    if (c.reason.empty()) {
      EXPECT_EQ(got[kAgeBand], c.band) << c.what;
      EXPECT_EQ(got[kLevel], c.level) << c.what;
      // The rank need only be there; its value is compared in the export test at the end.
      EXPECT_FALSE(got[kPr].empty()) << c.what;
    } else {
      EXPECT_EQ(got[kPr], "") << c.what << ": a refused row has no rank";
    }
  }
}

TEST(BatchRows, OnlyPlausibleAgesAreScored) {
  CheckRows("id,gender,age,raw_score", "",
            {{"999, a missing-value code", "1,f,999,12", "", "", "age: 999 is not a plausible age in years"},
             {"150", "2,f,150,12", "", "", "age: 150 is not a plausible age in years"},
             {"120.5", "3,f,120.5,12", "", "", "age: 120.5 is not a plausible age in years"},
             {"121", "4,m,121,12", "", "", "age: 121 is not a plausible age in years"},
             {"120, the oldest", "5,m,120,12", "55+", "95", ""},
             {"16, the youngest", "6,m,16,12", "16-34", "95", ""},
             {"not a number", "7,m,old,12", "", "", "age: \"old\" is not a number of years"}});
}

// The --na list is split at commas and blanks around a code are dropped, both in the list and in
// the cell, so " 999 " matches. Codes are compared as text: 999.0 matches none, is read as a
// number and fails the range instead. With both columns present, a missing band falls back to the
// age, so 999 with age 40 gives 35-54, and the reason names the age when that is missing too.
TEST(BatchRows, MissingValueCodesAndMissingReasons) {
  CheckRows("id,gender,age_band,age,raw_score", "--na '999, -99 ,n/a'",
            {{"gender empty", "1,,16-34,,12", "", "", "gender is missing"},
             {"gender NA", "2,NA,16-34,,12", "", "", "gender is missing"},
             {"gender code", "3,n/a,16-34,,12", "", "", "gender is missing"},
             {"band and age empty: the age speaks", "4,f,,,12", "", "", "age is missing"},
             {"band code, age there", "5,f,999,40,12", "35-54", "95", ""},
             {"band code, age code", "6,f,999,-99,12", "", "", "age is missing"},
             {"raw score code", "7,f,16-34,,-99", "", "", "raw_score is missing"},
             {"raw score code with blanks", "8,f,16-34,, 999 ", "", "", "raw_score is missing"},
             {"a code is text: 999.0 is not 999", "9,f,16-34,,999.0", "", "",
              "raw_score: \"999.0\" is outside the range 5 to 25"}});
}

TEST(BatchRows, ALevelColumnIsReadOnlyWhenMappedOrWhenNoLevelIsGiven) {
  struct Case {
    const char* args;
    std::vector<std::string> levels;  // per row; a reason for a refused row
  };
  // The column is found as level although its header says Level. Giving --level makes the tool
  // ignore it, unless --map names it, in which case the column wins and the 3 is refused again. An
  // empty mapping switches the column off, leaving --level or else 95.
  const Case cases[] = {
      {"", {"level: \"3\" is not 95 or 90", "95", "90"}},
      {"--level 90", {"90", "90", "90"}},
      {"--level 90 --map level=Level", {"level: \"3\" is not 95 or 90", "95", "90"}},
      {"--map level=", {"95", "95", "95"}},
      {"--level 90 --map level=", {"90", "90", "90"}},
  };
  for (const Case& c : cases) {
    const Outcome r = Batch("id,gender,age_band,raw_score,Level\n1,f,16-34,12,3\n2,f,16-34,12,95\n3,f,16-34,12,90\n", c.args);
    ASSERT_EQ(r.rows.size(), 3u) << c.args << r.errors;
    for (std::size_t i = 0; i < 3; ++i) {
      // One expected string serves both outcomes: if it starts with "level:" it is compared with
      // the error column, otherwise with the level column.
      const bool refused = c.levels[i].rfind("level:", 0) == 0;
      EXPECT_EQ(refused ? r.rows[i][kError] : r.rows[i][kLevel], c.levels[i]) << c.args << ", row " << i + 1;
    }
  }
}

// A band option takes several codes separated by commas, and they match in any case, so Young fits
// young. The codes add to the built-in spellings, and the refusal lists them after those, in band
// order.
TEST(BatchRows, AgeBandSpellingsAndCodes) {
  CheckRows("id,gender,age_band,raw_score", "--band-16-34 1,young --band-35-54 2 --band-55 3",
            {{"blanks around the dash", "1,f,16 - 34,12", "16-34", "95", ""},
             {"en dash", "2,f,16\u201334,12", "16-34", "95", ""},
             {"en dash and blanks", "3,f,35 \u2013 54,12", "35-54", "95", ""},
             {"55 +", "4,f,55 +,12", "55+", "95", ""},
             {"55 and above", "5,f,55 and above,12", "55+", "95", ""},
             {"the worksheet's", "6,f,35 - 54 years,12", "35-54", "95", ""},
             {"code 1", "7,f,1,12", "16-34", "95", ""},
             {"code 2", "8,f,2,12", "35-54", "95", ""},
             {"code 3", "9,f,3,12", "55+", "95", ""},
             {"a word code, any case", "10,f,Young,12", "16-34", "95", ""},
             {"unknown", "11,f,4,12", "", "",
              "age_band: \"4\" is not one of 16-34, 35-54, 55+, 1, young, 2, 3"}});
  // Without an age column there is nothing to fall back on, so the reason names age_band, not age
  // as in the missing-value test above.
  CheckRows("id,gender,age_band,raw_score", "--na 999",
            {{"band empty, no age column", "1,f,,12", "", "", "age_band is missing"},
             {"band code, no age column", "2,f,999,12", "", "", "age_band is missing"}});
  // Without the options, codes are no bands.
  CheckRows("id,gender,age_band,raw_score", "",
            {{"code without option", "1,f,1,12", "", "", "age_band: \"1\" is not one of 16-34, 35-54, 55+"}});
}

TEST(BatchRows, CodesThatMeanTwoThingsAreUsageErrors) {
  // In turn: one code for two bands, a code both missing and female, a code both missing and a
  // band, and an empty code.
  for (const char* args : {"--band-16-34 1 --band-55 1", "--na 1 --female 1", "--na 2 --band-35-54 2",
                           "--band-55 ''"}) {
    const Outcome r = Batch("gender,age_band,raw_score\nf,16-34,12\n", args);
    // Status 2 is a usage error, apart from the 1 of a run with refused rows. No row may be
    // written, because the codes are at fault, not the data.
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_TRUE(r.rows.empty()) << args;
  }
}

TEST(BatchRows, KeptColumnsComeFirstAsReadWithClashingNamesPrefixed) {
  const Outcome r = Batch("ID,Sex,Age,raw,Level,error,Note\nP1,f,30,12,3,,\"a, b\"\nP2,x,40,12,95,x,c\n",
                      "--keep-columns --map id=ID --map gender=Sex --map age=Age --map raw_score=raw --level 90");
  // Seven kept columns, then the tool's own 13. The clash test ignores case: ID, Level and error
  // meet id, level and error and get the prefix, while Sex and Age meet nothing and stay as they
  // are.
  const std::vector<std::string> header = {
      "input_ID", "Sex",   "Age",   "raw",         "input_Level", "input_error", "Note",
      "id",       "gender", "age_band", "raw_score", "score", "level", "count_below",
      "count_at", "cell_n", "pr",    "pr_lower",   "pr_upper", "error"};
  EXPECT_EQ(r.header, header);
  ASSERT_EQ(r.rows.size(), 2u) << r.errors;
  // The first eight fields are the seven kept ones and then the tool's own id. The quoted "a, b"
  // must come back as one field, or all later columns would shift.
  EXPECT_EQ(std::vector<std::string>(r.rows[0].begin(), r.rows[0].begin() + 8),
            (std::vector<std::string>{"P1", "f", "30", "12", "3", "", "a, b", "P1"}));
  // The tool's columns start after the seven kept ones, so the level is at 7 + 5 = 12. It is 90
  // from the option, while the kept Level still says 3.
  EXPECT_EQ(r.rows[0][7 + kLevel], "90");
  EXPECT_EQ(r.rows[0].back(), "");
  // A refused row keeps its input too, even the x in its own error column, which must not be
  // confused with the tool's error at the end.
  EXPECT_EQ(std::vector<std::string>(r.rows[1].begin(), r.rows[1].begin() + 7),
            (std::vector<std::string>{"P2", "x", "40", "12", "95", "x", "c"}));
  EXPECT_EQ(r.rows[1].back(), "gender: \"x\" is not one of female, male, f, m");

  // A row of the wrong length keeps the header's number of columns.
  const Outcome short_row = Batch("id,gender,age_band,raw_score,extra\nP1,f,16-34\n", "--keep-columns");
  // The row has 3 fields under a header of 5, yet the output has 5 + 13 = 18, so the tool's
  // columns stay under their names.
  ASSERT_EQ(short_row.rows.size(), 1u);
  EXPECT_EQ(short_row.rows[0].size(), 5u + 13u);
}

TEST(BatchRows, TheReportHasAnEntryForEveryRowNamedByItsId) {
  const Outcome r = Batch("id,gender,age_band,raw_score\nP1,f,16-34,12\nP2,f,16-34,12\nP3,m,55+,NA\nP4,m,55+,25\n", "");
  // P3 is refused, which makes the status 1. NA counts as missing here without any --na option.
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> cases;
  std::istringstream lines(r.report);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Case: ", 0) == 0) cases.push_back(line);
  // The report's lines end in CR LF and getline removes only the LF, hence the \r in each expected
  // line.
  EXPECT_EQ(cases, (std::vector<std::string>{"Case: P1 (data row 1)\r", "Case: P2 (data row 2)\r",
                                             "Case: P3 (data row 3) refused: raw_score is missing\r",
                                             "Case: P4 (data row 4)\r"}));
}

// An export made by its own script (numeric codes, 999 and -99 for missing, a stray "Level"
// column, bands coded 1 to 3): every row is either scored with the reference table's numbers or
// refused with the expected reason; no row is scored that should not be.
TEST(BatchRows, AnSpssStyleExportIsScoredRightRowByRow) {
  ScratchDir dir;
  std::ifstream check(QUILLON_BATCH_FIXTURES "/spss_style_export.csv");
  // A fixture that cannot be opened stops the test here, before it could look like wrong scores.
  ASSERT_TRUE(check.good());
  // The code 1 stands for both female and the first band without conflict, because each is looked
  // up in its own column. The --level option also keeps the unmapped Level column from being read.
  const Outcome r = Batch(ReadFile(QUILLON_BATCH_FIXTURES "/spss_style_export.csv"),
                      "--level 90 --map id=ID --map gender=SEX --map age_band=AGEGRP --map age=AGE"
                      " --map raw_score=VOKS --female 1 --male 2 --band-16-34 1 --band-35-54 2"
                      " --band-55 3 --na 999,-99");
  EXPECT_EQ(r.status, 1);
  std::istringstream expected(ReadFile(QUILLON_BATCH_FIXTURES "/spss_style_expected.csv"));
  std::string line;
  std::getline(expected, line);
  std::size_t i = 0, scored = 0;
  for (; std::getline(expected, line); ++i) {
    const std::vector<std::string> want = SplitCsv(line);
    // Stops before indexing past the output if rows are lacking; the count after the loop catches
    // rows too many.
    ASSERT_LT(i, r.rows.size());
    const std::vector<std::string>& got = r.rows[i];
    ASSERT_EQ(got.size(), 13u);
    EXPECT_EQ(got[kId], want[0]);
    // An expected line holds the id, seven values and then the reason at 8; an empty reason means
    // the row must be scored.
    if (want[8].empty()) {
      ++scored;
      EXPECT_EQ(got[kError], "") << line;
      // Fields 9 to 11 are the rank and its two limits, matching the last three of the expected
      // fields 1 to 7.
      EXPECT_EQ((std::vector<std::string>{got[kGender], got[kAgeBand], got[kScore], got[kLevel], got[9],
                                          got[10], got[11]}),
                (std::vector<std::string>(want.begin() + 1, want.begin() + 8)))
          << line;
    } else {
      // The fixture needs only the start of the reason. It is not empty in this branch, so the
      // comparison cannot pass by default.
      EXPECT_EQ(got[kError].rfind(want[8], 0), 0u) << got[kError] << " / " << want[8];
      EXPECT_EQ(got[kPr], "") << line;
    }
  }
  EXPECT_EQ(i, r.rows.size());
  // Keeps the test from passing on a fixture whose rows are nearly all refused.
  EXPECT_GT(scored, 150u);
}

}  // namespace
}  // namespace quillon::testing
