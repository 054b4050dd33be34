// The batch tool on the files researchers have: their own column names, gender codes, ages in
// years, decimal commas, missing values, encodings and delimiters; the output formats; the whole
// norm table.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "io/batch_scoring.h"
#include "batch/csv_split.h"
#include "text/text_encoding.h"
#include "engine/case_scoring.h"
#include "fakes/scratch.h"
#include "text/number_format.h"

namespace quillon::batch {
namespace {

using testing::ReadFile;
using testing::SplitCsv;

// Scores small inputs and a fixture export and checks the columns, messages and exit statuses that
// come out. Score calls ScoreCsv in the test process and splits its CSV output into rows, while
// RunTool starts the built program through the shell, for what the command line itself decides.
// Expected figures come from CoreColumns, which asks ScoreCase directly, so these tests check that
// the batch path passes the core's numbers on unchanged. The tests lean on column positions: in a
// scored file 0 to 3 echo the case, 4 to 11 hold the core's figures and 12 the error.
struct ToolRun {
  int status = 0;
  std::string out, report, errors;
  std::vector<std::vector<std::string>> rows;  // CSV rows after the header
};

// The delimiter is used just for splitting the output and must match what the options make the
// tool write; it does not set an option. The name "cases.csv" is what messages in errors begin
// with.
ToolRun Score(const std::string& input, const Options& options = {}, char delimiter = ',') {
  std::istringstream in(input);
  std::ostringstream out, report, errors;
  ToolRun r;
  r.status = ScoreCsv(in, out, &report, options, errors, "cases.csv");
  r.out = out.str();
  r.report = report.str();
  r.errors = errors.str();
  std::istringstream lines(r.out);
  std::string line;
  // The header is dropped, so rows[0] is the first data row. Output as JSON lines has no header,
  // and a test of it must read out instead of rows.
  std::getline(lines, line);  // header
  while (std::getline(lines, line)) r.rows.push_back(SplitCsv(line, delimiter));
  return r;
}

// The core's numbers for a case, as the output writes them.
std::vector<std::string> CoreColumns(Gender g, AgeBand a, int score, IntervalLevel level = IntervalLevel::k95) {
  // The eight values stand in the output's order, score to pr_upper, so they compare directly with
  // a slice of a row. The interval's bounds are fractions and are multiplied by 100; pr is a
  // percentage already.
  const ScoredCase s = ScoreCase({g, a}, score, level);
  return {std::to_string(score), std::to_string(Percent(level)),
          std::to_string(static_cast<long>(s.count_below)), std::to_string(static_cast<long>(s.count_at)),
          std::to_string(s.cell_n), FormatFixed(s.pr, 0, 4, '.'), FormatFixed(s.lower * 100, 0, 4, '.'),
          FormatFixed(s.upper * 100, 0, 4, '.')};
}

// Takes the half-open range [from, to): Slice(row, 4, 12) gives columns 4 to 11. Nothing here
// checks the bounds, so to must not exceed the row's size.
std::vector<std::string> Slice(const std::vector<std::string>& row, std::size_t from, std::size_t to) {
  return {row.begin() + static_cast<long>(from), row.begin() + static_cast<long>(to)};
}

// The arguments pass through a shell, which is why callers can quote and redirect in them.
// system() returns a wait status, not the exit code; a program ended by a signal gives -1, which
// no expected status equals.
int RunTool(const std::string& args) {
  const int rc = std::system((std::string(QUILLON_BATCH_EXE) + " " + args).c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(RealData, TheGermanExportIsScoredWithOneCommandLine) {
  testing::ScratchDir dir;
  const std::string fixture = QUILLON_BATCH_FIXTURES "/german_export.csv";
  const std::string out = dir / "scored.csv";
  const std::string err = dir / "err.txt";
  // The inner quotes keep "VOKS total" one argument despite its space. The expected status is 1,
  // not 0, because some of the fixture's rows are refused.
  EXPECT_EQ(RunTool(fixture +
                    " --encoding cp1252 --map id=ID --map gender=Sex --map age=Age"
                    " --map raw_score='VOKS total' --female w,Frau,weiblich,1"
                    " --male Mann,männlich,2 -o " + out + " 2> " + err),
            1);
  std::ifstream expected_file(QUILLON_BATCH_FIXTURES "/german_export_expected.csv");
  std::ifstream out_file(out);
  std::string expected_line, line;
  std::getline(expected_file, expected_line);
  std::getline(out_file, line);
  // An exact match of the header pins the column positions that the indexes below depend on.
  ASSERT_EQ(line, "id,gender,age_band,raw_score,score,level,count_below,count_at,cell_n,pr,"
                  "pr_lower,pr_upper,error");
  int scored = 0, refused = 0;
  // Both files are walked in step, so a refused row must still have its output row, at its own
  // place. An expected line holds id, gender, age band, score and the error's start, the last
  // empty for a scored row.
  while (std::getline(expected_file, expected_line)) {
    ASSERT_TRUE(std::getline(out_file, line)) << "fewer output rows than input rows";
    EXPECT_EQ(line.find('\r'), std::string::npos) << "LF line ends";
    EXPECT_TRUE(IsValidUtf8(line)) << line;
    const std::vector<std::string> want = SplitCsv(expected_line);
    const std::vector<std::string> got = SplitCsv(line);
    ASSERT_EQ(got.size(), 13u) << line;
    if (want[4].empty()) {
      ++scored;
      EXPECT_EQ(got[0], want[0]);
      EXPECT_EQ(got[1], want[1]) << line;
      EXPECT_EQ(got[2], want[2]) << line;
      const Gender g = want[1] == "male" ? Gender::kMale : Gender::kFemale;
      // An unknown band would fall through to 55+, but the band's text was compared just above, so
      // such a row already fails.
      const AgeBand a = want[2] == "16-34" ? AgeBand::k16To34 : want[2] == "35-54" ? AgeBand::k35To54 : AgeBand::k55AndAbove;
      EXPECT_EQ(Slice(got, 4, 12), CoreColumns(g, a, std::stoi(want[3]))) << line;
      EXPECT_EQ(got[12], "");
    } else {
      ++refused;
      // The fixture gives just the beginning of the message, hence the prefix comparison; a
      // refused row leaves its score empty.
      EXPECT_EQ(got[12].rfind(want[4], 0), 0u) << got[12] << " / " << want[4];
      EXPECT_EQ(got[4], "");
    }
  }
  EXPECT_FALSE(std::getline(out_file, line)) << "more output rows than input rows";
  EXPECT_EQ(scored + refused, 200);
  EXPECT_GT(scored, 150);
  // The count comes from the rows read above, so the summary on standard error has to agree with
  // the output file itself.
  EXPECT_NE(ReadFile(err).find(std::to_string(refused) + " of 200 rows refused; the first is data row "),
            std::string::npos)
      << ReadFile(err);
}

TEST(RealData, ColumnsCodesAgesAndScores) {
  struct Case {
    const char* what;
    std::string input;
    std::function<void(Options&)> set;
    std::vector<std::string> first;  // the first output row's id..raw_score, or the error's start
    const char* error;               // nullptr: scored
  };
  const auto none = [](Options&) {};
  // Headers and codes match whatever their case and surrounding blanks. In the semicolon files a
  // comma is a decimal sign, so "34,9" is an age of 34.9, still below 35 and in the youngest band;
  // 54.99 likewise stays below 55. A band in the row beats the age beside it, and an empty band
  // falls back to the age.
  const Case cases[] = {
      {"map, any case, trimmed", "Kennung;Geschlecht;Altersgruppe;  VOKS Total  \nA;f;16-34;12\n",
       [](Options& o) {
         o.column_for = {{"id", "kennung"}, {"gender", "GESCHLECHT"}, {"age_band", "Altersgruppe"},
                         {"raw_score", "voks total"}};
       },
       {"A", "female", "16-34", "12"}, nullptr},
      {"no id column: the row's number", "gender,age_band,raw_score\nf,16-34,12\nm,55+,25\n", none,
       {"1", "female", "16-34", "12"}, nullptr},
      {"extra codes", "gender,age_band,raw_score\nWeiblich,16-34,12\n",
       [](Options& o) { o.codes.female = {"weiblich", "w"}; }, {"1", "female", "16-34", "12"}, nullptr},
      {"unknown code lists the extra ones", "gender,age_band,raw_score\nx,16-34,12\n",
       [](Options& o) { o.codes.female = {"w"}; }, {}, "gender: \"x\" is not one of female, male, f, m, w"},
      {"age 16 is the youngest band", "gender,age,raw_score\nf,16,12\n", none, {"1", "female", "16-34", "12"}, nullptr},
      {"age 34,9 is still 16-34", "gender;age;raw_score\nf;34,9;12\n", none, {"1", "female", "16-34", "12"}, nullptr},
      {"age 35", "gender,age,raw_score\nf,35,12\n", none, {"1", "female", "35-54", "12"}, nullptr},
      {"age 54.99", "gender,age,raw_score\nf,54.99,12\n", none, {"1", "female", "35-54", "12"}, nullptr},
      {"age 55", "gender,age,raw_score\nm,55,12\n", none, {"1", "male", "55+", "12"}, nullptr},
      {"age under 16", "gender,age,raw_score\nf,15.9,12\n", none, {}, "age: 15.9 is under 16"},
      {"age not a number", "gender,age,raw_score\nf,old,12\n", none, {}, "age: \"old\" is not a number"},
      {"age missing", "gender,age,raw_score\nf,NA,12\n", none, {}, "age is missing"},
      {"age band wins over age", "gender,age_band,age,raw_score\nf,55+,20,12\n", none, {"1", "female", "55+", "12"}, nullptr},
      {"no band in the row: the age", "gender,age_band,age,raw_score\nf,,40,12\n", none, {"1", "female", "35-54", "12"}, nullptr},
      {"decimal comma in the score", "gender;age_band;raw_score\nf;16-34;12,5\n", none, {"1", "female", "16-34", "12,5"}, nullptr},
      {"NA", "gender,age_band,raw_score\nf,16-34,NA\n", none, {}, "raw_score is missing"},
      {"N/A", "gender,age_band,raw_score\nf,16-34, n/a \n", none, {}, "raw_score is missing"},
      {"a lone point", "gender,age_band,raw_score\nf,16-34,.\n", none, {}, "raw_score is missing"},
      {"two commas", "gender;age_band;raw_score\nf;16-34;1,2,3\n", none, {}, "raw_score: \"1,2,3\" is not a number"},
      {"given delimiter", "gender|age_band|raw_score\nf|16-34|12\n", [](Options& o) { o.delimiter = '|'; },
       {"1", "female", "16-34", "12"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Options options;
    c.set(options);
    const ToolRun r = Score(c.input, options);
    ASSERT_GE(r.rows.size(), 1u) << r.errors;
    const std::vector<std::string>& row = r.rows[0];
    ASSERT_EQ(row.size(), 13u) << r.out;
    if (c.error == nullptr) {
      EXPECT_EQ(Slice(row, 0, 4), c.first);
      EXPECT_EQ(row[12], "");
      // This also holds for the raw score "12,5": the echoed column keeps the text as it came,
      // while the score used is 12.
      EXPECT_EQ(row[4], "12");
    } else {
      // Compared as a prefix, since a message may go on after the part given in the table.
      EXPECT_EQ(row[12].rfind(c.error, 0), 0u) << row[12];
      EXPECT_EQ(r.status, kSomeRefused);
    }
  }
}

TEST(RealData, OptionProblemsAreUsageErrors) {
  struct Case {
    std::function<void(Options&)> set;
    const char* message;
  };
  // " 1 " clashes with "1" because codes are compared without their surrounding blanks, and "m"
  // clashes because it is a built-in code for male.
  const Case cases[] = {
      {[](Options& o) { o.codes.female = {"1"}; o.codes.male = {"2", " 1 "}; }, "given for both --female and --male"},
      {[](Options& o) { o.codes.female = {"m"}; }, "already stands for the other gender"},
      {[](Options& o) { o.column_for = {{"sex", "Geschlecht"}}; }, "the field must be one of"},
      {[](Options& o) { o.codes.male = {""}; }, "an empty code"},
  };
  for (const Case& c : cases) {
    Options o;
    c.set(o);
    const auto problem = CheckOptions(o);
    ASSERT_TRUE(problem.has_value()) << c.message;
    // CheckOptions returns the problem as a value; the wording for the command line is added here
    // by Describe.
    const std::string text = quillon::study::Describe(*problem, quillon::study::kCommandLineOptionWords);
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  }
  EXPECT_FALSE(CheckOptions(Options{}).has_value());
  // A mapped header that is not there ends the run.
  Options o;
  // CheckOptions sees no input, so a mapped header that is absent can show only during the run,
  // which then ends as kFailed instead of refusing rows one by one.
  o.column_for = {{"raw_score", "VOKS total"}};
  const ToolRun r = Score("gender,age_band,raw_score\nf,16-34,12\n", o);
  EXPECT_EQ(r.status, kFailed);
  EXPECT_NE(r.errors.find("the column \"VOKS total\" named by --map raw_score=VOKS total is not in the header row"),
            std::string::npos)
      << r.errors;
  testing::ScratchDir dir;
  testing::WriteFile(dir / "in.csv", "gender,age_band,raw_score\nf,16-34,12\n");
  // The same clash through the real program: status 2, and below, no output file, so bad options
  // must be caught before the output comes into being.
  EXPECT_EQ(RunTool(dir / "in.csv" + " --female 1 --male 1 -o " + dir / "out.csv" + " 2> " + dir / "err"), 2);
  EXPECT_NE(ReadFile(dir / "err").find("given for both"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "out.csv"));
}

TEST(RealData, EncodingsAllComeOutAsUtf8) {
  const std::string utf8 = "id,gender,age_band,raw_score\nJ\xC3\xBCrgen,f,16-34,12\n";
  // Knows just ASCII and the ü of the test text. The two UTF-8 bytes C3 BC become the one unit
  // 00FC, written FC 00 in little-endian order and 00 FC in big-endian, after the byte order mark.
  auto utf16 = [](const std::string& ascii_and_ue, bool big_endian) {
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (std::size_t i = 0; i < ascii_and_ue.size(); ++i) {
      char16_t u = static_cast<unsigned char>(ascii_and_ue[i]);
      // The extra ++i steps over the second byte of the ü, which would otherwise come out as a
      // character of its own.
      if (ascii_and_ue.compare(i, 2, "\xC3\xBC") == 0) u = 0xFC, ++i;
      const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
      // The braces build the string from two characters, so the zero high byte is kept; a C string
      // would end there.
      out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
  };
  struct Case {
    const char* what;
    std::string input;
    std::optional<Encoding> encoding;
    const char* id;     // the echoed id
    const char* error;  // nullptr: scored
  };
  // Byte 80 is the euro sign in cp1252, E2 82 AC in UTF-8. FC alone is not valid UTF-8 and 81 has
  // no meaning in cp1252; both come out as the replacement character EF BF BD, and the row is
  // refused with an error naming the column.
  const Case cases[] = {
      {"UTF-8", utf8, std::nullopt, "J\xC3\xBCrgen", nullptr},
      {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + utf8, std::nullopt, "J\xC3\xBCrgen", nullptr},
      {"UTF-16 LE", utf16(utf8, false), std::nullopt, "J\xC3\xBCrgen", nullptr},
      {"UTF-16 BE", utf16(utf8, true), std::nullopt, "J\xC3\xBCrgen", nullptr},
      {"cp1252", "id,gender,age_band,raw_score\nJ\xFCrgen \x80,f,16-34,12\n", Encoding::kCp1252,
       "J\xC3\xBCrgen \xE2\x82\xAC", nullptr},
      {"latin1", "id,gender,age_band,raw_score\nJ\xFCrgen,f,16-34,12\n", Encoding::kLatin1, "J\xC3\xBCrgen", nullptr},
      {"invalid UTF-8 is refused, never echoed", "id,gender,age_band,raw_score\nJ\xFCrgen,f,16-34,12\n",
       std::nullopt, "J\xEF\xBF\xBDrgen", "id: holds bytes that are not valid UTF-8"},
      {"cp1252's undefined byte", "id,gender,age_band,raw_score\nA\x81,f,16-34,12\n", Encoding::kCp1252,
       "A\xEF\xBF\xBD", "id: holds bytes that are not valid cp1252"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Options o;
    o.encoding = c.encoding;
    const ToolRun r = Score(c.input, o);
    // Checked over the whole output, refused rows included, because the echoed id is where bad
    // bytes could slip through.
    EXPECT_TRUE(IsValidUtf8(r.out));
    ASSERT_EQ(r.rows.size(), 1u) << r.errors;
    EXPECT_EQ(r.rows[0][0], c.id);
    if (c.error)
      EXPECT_EQ(r.rows[0][12].rfind(c.error, 0), 0u) << r.rows[0][12];
    else
      EXPECT_EQ(r.rows[0][12], "") << r.rows[0][12];
  }
}

TEST(RealData, OutputFormats) {
  // Row A is scored and row B, with 99 outside the scale, is refused, so the formats below can be
  // seen with both kinds of row.
  const std::string input = "id,gender,age_band,raw_score\nA,f,16-34,12\nB,f,16-34,99\n";
  const std::vector<std::string> core = CoreColumns(Gender::kFemale, AgeBand::k16To34, 12);
  {
    const ToolRun r = Score(input);
    EXPECT_EQ(r.out.find('\r'), std::string::npos) << "LF by default";
    EXPECT_EQ(Slice(r.rows[0], 4, 12), core);
  }
  {
    Options o;
    o.crlf = true;
    // The figures fit together: pr is the share below plus half the share at the score, (641 + 92
    // / 2) / 1391 = 0.493889, or 49.3889 percent. The comma before the line's end is the empty
    // error column.
    EXPECT_NE(Score(input, o).out.find("A,female,16-34,12,12,95,641,92,1391,49.3889,45.0089,53.7704,\r\n"),
              std::string::npos);
  }
  {
    Options o;
    o.decimal_comma = true;
    // No output delimiter is set here: the decimal comma alone turns the separator into a
    // semicolon, so Score has to split by ';'.
    const ToolRun r = Score(input, o, ';');
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0][9], "49,3889");
    EXPECT_EQ(r.rows[0][11], "53,7704");
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              "id;gender;age_band;raw_score;score;level;count_below;count_at;cell_n;pr;pr_lower;pr_upper;error");
  }
  {
    Options o;
    o.output_delimiter = '\t';
    EXPECT_EQ(Score(input, o, '\t').rows[0][9], "49.3889");
  }
  {
    Options o;
    o.format = Format::kJsonl;
    const ToolRun r = Score(input, o);
    std::istringstream lines(r.out);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    const nlohmann::json good = nlohmann::json::parse(line);
    EXPECT_EQ(good["id"], "A");
    EXPECT_EQ(good["score"], 12);
    EXPECT_EQ(good["count_below"], 641);
    // JSON lines carry the figures as numbers with the same four decimals as the CSV, not as
    // strings.
    EXPECT_DOUBLE_EQ(good["pr"].get<double>(), 49.3889);
    EXPECT_DOUBLE_EQ(good["pr_upper"].get<double>(), 53.7704);
    EXPECT_TRUE(good["error"].is_null());
    ASSERT_TRUE(std::getline(lines, line));
    const nlohmann::json bad = nlohmann::json::parse(line);
    EXPECT_TRUE(bad["pr"].is_null());
    // A refused row still tells its level, while the figure that could not be computed is null.
    EXPECT_EQ(bad["level"], 95);
    EXPECT_EQ(bad["error"].get<std::string>().rfind("raw_score: \"99\" is outside", 0), 0u);
    EXPECT_FALSE(std::getline(lines, line));
  }
}

TEST(RealData, RefusedRowsAreSummedUpOnStandardError) {
  const std::string input = "gender,age_band,raw_score\nf,16-34,12\nf,16-34,NA\nx,16-34,12\n";
  const ToolRun r = Score(input);
  // Data rows are counted from 1 after the header, so the NA row is number 2 although it is the
  // text's third line. The later refusal counts in the total without its reason being given.
  EXPECT_EQ(r.errors,
            "cases.csv: 2 of 3 rows refused; the first is data row 2: raw_score is missing\n");
  Options quiet;
  quiet.quiet = true;
  EXPECT_EQ(Score(input, quiet).errors, "");
  EXPECT_EQ(Score("gender,age_band,raw_score\nf,16-34,12\n").errors, "");
}

TEST(RealData, TheWholeNormTable) {
  std::ostringstream out;
  WriteNormTable(out, Options{}, std::cerr);
  std::istringstream lines(out.str());
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "gender,age_band,score,level,count_below,count_at,cell_n,pr,pr_lower,pr_upper");
  int rows = 0;
  // The loops follow the table's order, the level changing fastest and 95 coming before 90;
  // swapping two of them would compare the wrong rows. They make 2 × 3 × 21 × 2 = 252 rows.
  for (Gender g : {Gender::kFemale, Gender::kMale})
    for (AgeBand a : {AgeBand::k16To34, AgeBand::k35To54, AgeBand::k55AndAbove})
      for (int s = 5; s <= 25; ++s)
        for (IntervalLevel level : {IntervalLevel::k95, IntervalLevel::k90}) {
          ASSERT_TRUE(std::getline(lines, line));
          const std::vector<std::string> row = SplitCsv(line);
          ASSERT_EQ(row.size(), 10u);
          EXPECT_EQ(row[0], g == Gender::kFemale ? "female" : "male");
          // The table has no id and no raw_score column, so the core's eight figures start at
          // column 2 here, not at 4.
          EXPECT_EQ(Slice(row, 2, 10), CoreColumns(g, a, s, level)) << line;
          ++rows;
        }
  EXPECT_EQ(rows, 252);
  EXPECT_FALSE(std::getline(lines, line));
  Options only90;
  only90.level = IntervalLevel::k90;
  // Set together with the level to mark it as chosen; with default options the table holds both
  // levels, as above. One level leaves half the rows, 126.
  only90.level_given = true;
  std::ostringstream out90;
  WriteNormTable(out90, only90, std::cerr);
  std::istringstream lines90(out90.str());
  std::getline(lines90, line);
  int rows90 = 0;
  while (std::getline(lines90, line)) {
    EXPECT_EQ(SplitCsv(line)[3], "90") << line;
    ++rows90;
  }
  EXPECT_EQ(rows90, 126);
}

TEST(RealData, VersionAndTableFromTheCommandLine) {
  testing::ScratchDir dir;
  EXPECT_EQ(RunTool("--version > " + dir / "v"), 0);
  EXPECT_EQ(ReadFile(dir / "v"), std::string("quillon-batch ") + QUILLON_VERSION + "\n");
  EXPECT_EQ(RunTool("--table --format jsonl -o " + dir / "t.jsonl"), 0);
  std::ifstream in(dir / "t.jsonl");
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    const nlohmann::json row = nlohmann::json::parse(line);
    EXPECT_TRUE(row["pr"].is_number());
    ++rows;
  }
  // There is no header line in this format, so the count of lines is the count of rows, the same
  // 252 as in the CSV table.
  EXPECT_EQ(rows, 252);
}

}  // namespace
}  // namespace quillon::batch
