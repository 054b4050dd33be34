// The study library alone: the column map, the table run's echoes, rows and report entries, and
// the C interface's problems in each front end's words. Expected texts are written from the
// echo rule and the batch tool's documented output, not from the code.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "study/column_map.h"
#include "study/option_words.h"
#include "study/study_options.h"
#include "study/quillon_study.h"
#include "study/table_run.h"

namespace {

using namespace quillon;
using namespace quillon::study;

// Keeps every row's echoes as texts, "-" for nothing shown and a "#" before a number's.
struct Rows : RowSink {
  struct Kept {
    // Owned strings, so the tests can look at the rows after the run has gone on to others.
    std::string id, gender, band, raw, level, reason;
  };
  std::vector<Kept> rows;
  // Keeps apart what would look alike in a plain text: a missing value is "-" but an empty text is
  // empty, and the number 3 is "#3" but the text 3 is "3".
  static std::string Shown(const Echo& e) {
    if (e.missing) return "-";
    std::string shown = e.number ? "#" : "";
    return shown.append(e.text);
  }
  void Row(const RunRow& r) override {
    rows.push_back({Shown(r.id), Shown(r.gender), Shown(r.age_band), Shown(r.raw_score), Shown(r.level),
                    std::string(r.reason)});
  }
};

// Sets the three fields that most cases here need. Id, age, level and notes keep their defaults,
// and a test that needs them sets them on the result.
RunFields Fields(RunValue gender, RunValue band, RunValue raw) {
  RunFields f;
  f[kGenderField] = gender;
  f[kAgeBandField] = band;
  f[kRawScoreField] = raw;
  return f;
}

// Without a shown text the echo is worked out from the value; with one, that text is echoed
// instead, and number says whether it counts as a number.
RunValue Value(CaseValue v, std::optional<std::string_view> shown = std::nullopt, bool number = false) {
  RunValue r;
  r.value = v;
  r.shown = shown;
  r.shown_is_number = number;
  return r;
}
RunValue Text(std::string_view t) { return Value(CaseValue::Text(t)); }
RunValue Number(double n) { return Value(CaseValue::Number(n)); }

TEST(TableRun, EchoesFollowOneRuleWhateverTheSource) {
  struct Case {
    const char* what;
    RunValue gender;
    std::string shown;
  };
  // The byte e4 followed by an n is not valid UTF-8; the echo must hold U+FFFD, the bytes ef bf
  // bd, in its place.
  const std::string invalid = "m\xe4nnlich";
  const std::string_view dot_a = ".a";
  // Shown together with the number flag, so the echo is "#3" and not the text "3".
  const std::string_view three = "3";
  const Case cases[] = {
      {"a text without the blanks reading skips", Text(" x\t"), "x"},
      {"a number in its shortest form", Number(3.0), "#3"},
      {"a number's every digit", Number(2.5), "#2.5"},
      {"a missing number shows nothing", Number(std::nan("")), "-"},
      {"an empty text is an empty text", Text(""), ""},
      {"a value label in place of its value", Value(CaseValue::Number(7).WithLabel("divers")), "divers"},
      {"what the source shows: a tagged missing value", Value(CaseValue::Number(std::nan("")), dot_a), ".a"},
      {"what the source shows: a number", Value(CaseValue::Number(3), three, true), "#3"},
      {"bytes that are no UTF-8, repaired", Text(invalid), "m\xef\xbf\xbdnnlich"},
  };
  for (const Case& c : cases) {
    // Each case gets a run and a sink of its own, so exactly one row is expected every time.
    Options options;
    Rows rows;
    TableRun run(options, rows);
    run.Row(Fields(c.gender, Text("16-34"), Text("12")));
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.rows[0].gender, c.shown) << c.what;
    // None of these values names a gender, so every row is refused. That is what makes the echo
    // show the value as given; a gender that is read is echoed by its vocabulary name.
    EXPECT_FALSE(rows.rows[0].reason.empty()) << c.what;
  }
}

TEST(TableRun, ReadFieldsShowTheVocabularysNamesAndTheRowNumberStandsForAMissingId) {
  Options options;
  Rows rows;
  TableRun run(options, rows);
  // Blanks around and inside the values and a decimal comma are all accepted, so this row is
  // scored. The same fields serve again for the second row, with an id and a level added.
  RunFields f = Fields(Text(" Female "), Text("16 - 34"), Text(" 12,5 "));
  run.Row(f);
  f[kIdField] = Text(" P 2 ");  // an id is copied as given
  f[kLevelField] = Text(" 80 ");
  run.Row(f);
  // A case without an age band is banded by its age, and a refusal there shows the age.
  RunFields by_age = Fields(Text("m"), RunValue(), Text("12"));
  // 15 lies below the youngest band, 16-34, so the row is refused, and its band column shows the
  // age, trimmed, since no band was given.
  by_age[kAgeField] = Text(" 15 ");
  run.Row(by_age);
  ASSERT_EQ(rows.rows.size(), 3u);
  const Rows::Kept& scored = rows.rows[0];
  // With no id field the data row's number stands in, and it is echoed as a text, without the "#".
  EXPECT_EQ(scored.id, "1");
  EXPECT_EQ(scored.gender, "female");
  EXPECT_EQ(scored.band, "16-34");
  EXPECT_EQ(scored.raw, "12,5");
  // No level was given, so the run's own 95 is shown, as a number. The second row's " 80 " was a
  // text and is echoed as one, without its blanks.
  EXPECT_EQ(scored.level, "#95");
  EXPECT_EQ(scored.reason, "");
  EXPECT_EQ(rows.rows[1].id, " P 2 ");
  EXPECT_EQ(rows.rows[1].level, "80");
  EXPECT_EQ(rows.rows[1].reason, "level: \"80\" is not 95 or 90");
  EXPECT_EQ(rows.rows[2].band, "15");
  // rows() counts refused rows too: three rows, of which the second and third are refused.
  EXPECT_EQ(run.rows(), 3);
  EXPECT_EQ(run.refused(), 2);
  // The third row's refusal does not replace the second's. The number counts data rows from 1,
  // without the header.
  EXPECT_EQ(run.first_refusal(), "data row 2: level: \"80\" is not 95 or 90");
}

TEST(TableRun, AReasonFoundBeforeReadingRefusesTheRowWithItsFieldsAsGiven) {
  Options options;
  Rows rows;
  TableRun run(options, rows);
  // All three fields could be read, so only the reason handed in can refuse this row.
  run.Row(Fields(Text("f"), Text("16-34"), Text("12")), "the row has 2 fields; the header row has 3");
  ASSERT_EQ(rows.rows.size(), 1u);
  EXPECT_EQ(rows.rows[0].gender, "f");  // not read, so not named
  EXPECT_EQ(rows.rows[0].reason, "the row has 2 fields; the header row has 3");
}

TEST(TableRun, ReportEntriesCarryTheCaseLineAndAreParted) {
  Options options;
  Rows rows;
  std::ostringstream out;
  ReportFileWriter reports(out);
  // The report writer is optional; the tests above run without one and look only at the rows.
  TableRun run(options, rows, &reports);
  RunFields f = Fields(Text("f"), Text("16-34"), Text("12"));
  f[kIdField] = Text("A\n1");
  // One break is CRLF and the other a bare LF; both must come out as CRLF.
  f[kNotesField] = Text("first visit\r\nsecond line\n");
  run.Row(f);
  // This row has no id and an empty gender, so its entry is named by its row number and carries a
  // refusal in place of a report.
  run.Row(Fields(Text(""), Text("16-34"), Text("12")));
  const std::string text = out.str();
  // A line break in an id is written out, so the case line stays one line.
  EXPECT_EQ(text.rfind("Case: A\\x0a1 (data row 1)\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("first visit\r\n"), std::string::npos);
  EXPECT_NE(text.find("second line\r\n"), std::string::npos);
  // The text must end with exactly this line, so nothing follows a refused case's line.
  const std::string refused = "Case: 2 (data row 2) refused: gender is missing\r\n";
  // Keeps the subtraction below from wrapping round when the output is shorter than the line
  // looked for.
  ASSERT_GE(text.size(), refused.size());
  EXPECT_EQ(text.substr(text.size() - refused.size()), refused);
  EXPECT_LT(text.find("second line"), text.find("Case: 2"));
}

TEST(ColumnMap, FindsFieldsByNameInAnyCaseAndSaysWhatIsMissing) {
  // Column 1 has blanks around its name and the names differ in case, yet both are found. VOKS
  // matches no field until it is mapped.
  ColumnNames header{{"ID", " Gender ", "age", "VOKS"}, false, [] { return std::string(); }};
  ColumnMap map;
  // Only raw_score is reported as lacking: the header has age, which stands in for age_band.
  auto problem = MapColumns(header, {}, false, kCommandLineOptionWords, map);
  ASSERT_TRUE(problem);
  EXPECT_EQ(*problem,
            "the header row lacks the column(s) raw_score (required: gender, raw_score, and age_band or age; "
            "optional: id, level, notes; other names can be mapped with --map FIELD=HEADER)");
  // An empty result means no problem. The mapped name is matched in any case as well, so "voks"
  // finds the column VOKS.
  EXPECT_FALSE(MapColumns(header, {{"raw_score", "voks"}}, false, kCommandLineOptionWords, map));
  // Positions count from 0 in header order, and -1 marks a field without a column, as age_band is
  // here.
  EXPECT_EQ(map[kIdField], 0);
  EXPECT_EQ(map[kGenderField], 1);
  EXPECT_EQ(map[kAgeField], 2);
  EXPECT_EQ(map[kRawScoreField], 3);
  EXPECT_EQ(map[kAgeBandField], -1);
  ColumnNames twice{{"gender", "GENDER", "age", "raw_score"}, false, [] { return std::string(); }};
  // Should no problem be found, value_or gives an empty string and the comparison fails with a
  // readable message.
  EXPECT_EQ(MapColumns(twice, {}, false, kCommandLineOptionWords, map).value_or(""),
            "the column \"gender\" appears twice in the header row");
}

// One problem, each front end's words: the option table's names for the command line, the
// functions' arguments for Python and R, the form's labels for the page.
TEST(CInterface, TellsAProblemInTheWordsOfTheFrontEndThatAsked) {
  const struct {
    int words;
    const char* expected;
  } cases[] = {
      {QUILLON_WORDS_COMMAND_LINE, "the code \"1\" is given for both --female and --male"},
      {QUILLON_WORDS_PYTHON, "the code \"1\" is given for both `female` and `male`"},
      {QUILLON_WORDS_R, "the code \"1\" is given for both `female` and `male`"},
      {QUILLON_WORDS_PAGE, "the code \"1\" is given for both the Female codes and the Male codes"},
  };
  for (const auto& c : cases) {
    QuillonRun* run = quillon_run_new(c.words);
    // The same code goes to both genders. The clash lies between two lists, each fine by itself,
    // so it is quillon_run_check that is asked for it, and it answers 1.
    const char* one[] = {"1"};
    quillon_run_codes(run, "female", nullptr, one, 1);
    quillon_run_codes(run, "male", nullptr, one, 1);
    EXPECT_EQ(quillon_run_check(run), 1);
    // Compared while the run still exists, before it is freed.
    EXPECT_STREQ(quillon_run_problem(run), c.expected);
    quillon_run_free(run);
  }
}

// A problem is a value until a front end tells it: the option table's names become each front
// end's words. The command line's texts are the tool's, byte for byte.
TEST(Problems, AreToldInEachFrontEndsWords) {
  Options options;
  const Problem level = *ApplyOption(options, "level", "80");
  const Problem unknown = *ApplyOption(options, "levels", "95");
  CaseCodes codes;
  // A code of nothing but a blank counts as empty, and the message shows nothing after the equals
  // sign.
  codes.field_na["gender"] = {" "};
  options.codes = codes;
  const Problem empty = *CheckOptions(options);
  // Clears the empty missing code first; otherwise the next check would still have that problem to
  // report as well as the clash of bands.
  options.codes = {};
  // Index 0 is the band 16-34 and index 1 is 35-54, as the names in the expected text show.
  options.codes.band[0] = {"1"};
  options.codes.band[1] = {"1"};
  const Problem twice = *CheckOptions(options);
  // Points at problems made once above, so the same problem is told in several front ends' words
  // without being made again.
  const struct {
    const Problem* problem;
    const OptionWords* words;
    const char* told;
  } cases[] = {
      {&level, &kCommandLineOptionWords, "--level 80: 95 or 90"},
      {&level, &kPythonOptionWords, "`level` 80: 95 or 90"},
      {&level, &kPageOptionWords, "the Interval level 80: 95 or 90"},
      {&unknown, &kCommandLineOptionWords, "unknown option --levels"},
      {&empty, &kCommandLineOptionWords, "--na gender=: an empty code"},
      {&empty, &kROptionWords, "`na$gender`: an empty code"},
      {&empty, &kPageOptionWords, "the Missing codes of gender: an empty code"},
      {&twice, &kCommandLineOptionWords, "the code \"1\" is given for both --band-16-34 and --band-35-54"},
      {&twice, &kPageOptionWords, "the code \"1\" is given for both the 16-34 codes and the 35-54 codes"},
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(*c.problem, *c.words), c.told);
  // The problem keeps its kind, option and value apart, and the option under the table's plain
  // name; dashes, backticks or labels come in only with Describe.
  EXPECT_EQ(level.kind, Problem::Kind::kNotAllowed);
  EXPECT_EQ(level.option, "level");
  EXPECT_EQ(level.value, "80");
}

TEST(CInterface, ScoresARowAndReportsACase) {
  QuillonRun* run = quillon_run_new(QUILLON_WORDS_PYTHON);
  ASSERT_EQ(quillon_run_option(run, "level", "90"), 0);
  // The refused 80 leaves the 90 set before it in force: the check below passes and the row is
  // scored at 90.
  EXPECT_EQ(quillon_run_option(run, "level", "80"), 1);
  EXPECT_STREQ(quillon_run_problem(run), "`level` 80: 95 or 90");  // in the words of Python, which made it
  ASSERT_EQ(quillon_run_check(run), 0);
  // Zeroed as a whole, so fields not set below count as not given; the row's id is then its
  // number, "1".
  QuillonValue fields[QUILLON_FIELD_COUNT] = {};
  // The sizes count bytes without the closing zero: 1 for "f", 5 for "16-34".
  fields[QUILLON_GENDER] = {QUILLON_TEXT, "f", 1, 0, nullptr, 0, nullptr, 0, 0};
  fields[QUILLON_AGE_BAND] = {QUILLON_TEXT, "16-34", 5, 0, nullptr, 0, nullptr, 0, 0};
  fields[QUILLON_RAW_SCORE] = {QUILLON_NUMBER, nullptr, 0, 12.9, nullptr, 0, nullptr, 0, 0};
  const QuillonRow& row = *quillon_run_row(run, fields);
  EXPECT_EQ(row.refused, 0);
  EXPECT_EQ(row.number, 1);
  // Gender and band come back as positions from 0, here female and 16-34, not as texts.
  EXPECT_EQ(row.gender, 0);
  EXPECT_EQ(row.age_band, 0);
  EXPECT_EQ(row.level, 90);
  // 12.9 is cut down to 12, not rounded to 13, while the echo below still shows 12.9.
  EXPECT_EQ(row.score, 12);
  // The texts are built from pointer and size, so the test does not lean on a closing zero.
  EXPECT_EQ(std::string(row.id.text, row.id.size), "1");
  EXPECT_EQ(std::string(row.raw_score_echo.text, row.raw_score_echo.size), "12.9");
  EXPECT_EQ(row.raw_score_echo.number, 1);
  // The percentile rank of female 16-34 at 12 (the norm table: 49.3889 to four decimals).
  EXPECT_NEAR(row.pr, 49.3889, 5e-5);
  const char* notes[] = {"first visit"};
  std::size_t size = 0;
  const char* report = quillon_run_report(run, fields, notes, 1, &size);
  ASSERT_NE(report, nullptr);
  EXPECT_NE(std::string(report, size).find("first visit\r\n"), std::string::npos);
  // A number that is NaN counts as a missing value, so gender is now missing while the other
  // fields stay good.
  fields[QUILLON_GENDER] = {QUILLON_NUMBER, nullptr, 0, std::nan(""), nullptr, 0, nullptr, 0, 0};
  // A case that cannot be scored gives a null report, and the reason is then read from the run's
  // problem.
  EXPECT_EQ(quillon_run_report(run, fields, nullptr, 0, &size), nullptr);
  EXPECT_STREQ(quillon_run_problem(run), "gender is missing");
  quillon_run_free(run);
}

}  // namespace
