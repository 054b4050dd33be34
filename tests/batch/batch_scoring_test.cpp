#include "io/batch_scoring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <system_error>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/bayes_engines.h"
#include "engine/norm_tables.h"
#include "engine/percentile_rank.h"
#include "engine/report.h"
#include "batch/csv_split.h"
#include "batch/own_scratch_file.h"
#include "batch/zip_members.h"
#include "fakes/case_report.h"
#include "io/quillon_io.h"
#include "study/run_handle.h"
#include "text/number_format.h"

#if QUILLON_STAT_FILES
#include <readstat.h>
#endif

namespace quillon::batch {
namespace {

// Everything one ScoreCsv call produced. The raw texts stay beside the split rows so that a test
// can compare the report byte for byte or show the errors when it fails.
struct BatchRun {
  int status;
  std::vector<std::vector<std::string>> rows;  // output rows after the header, split at commas
  std::string out, report, errors;
};

using testing::SplitCsv;

// Always asks for a report as well. "cases.csv" is only the name used in messages; the data come
// from the stream. The header check is an EXPECT_, since ASSERT_ cannot be used in a function that
// returns a value, and it is passed over when nothing was written.
BatchRun Score(const std::string& csv, Options options = {}) {
  std::istringstream in(csv);
  std::ostringstream out, report, errors;
  BatchRun r;
  r.status = ScoreCsv(in, out, &report, options, errors, "cases.csv");
  r.out = out.str();
  r.report = report.str();
  r.errors = errors.str();
  std::istringstream lines(r.out);
  std::string line;
  bool header = true;
  while (std::getline(lines, line)) {
    // getline leaves the CR of a CR LF line end, which would otherwise stick to the last field and
    // make an empty error look filled.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (header) {
      EXPECT_EQ(line, "id,gender,age_band,raw_score,score,level,count_below,count_at,cell_n,pr,"
                      "pr_lower,pr_upper,error");
      header = false;
      continue;
    }
    r.rows.push_back(SplitCsv(line));
  }
  return r;
}

// Ranks and limits are compared as text with four decimals, so a difference beyond the fourth goes
// unseen unless it changes the rounding.
std::string Fixed4(long double v) { return FormatFixed(v, 0, 4); }

TEST(BatchScoring, AllCombinationsMatchTheCore) {
  const char* genders[] = {"female", "male"};
  const char* bands[] = {"16-34", "35-54", "55+"};
  std::string csv = "id,gender,age_band,raw_score,level\n";
  // The loops nest in the same order as the checking loops below, which is what lets a plain
  // counter pair each row with its expectation. The first id is 00-5-95.
  for (int g = 0; g < 2; ++g)
    for (int a = 0; a < 3; ++a)
      for (int s = 5; s <= 25; ++s)
        for (int level : {95, 90})
          csv += std::to_string(g) + std::to_string(a) + "-" + std::to_string(s) + "-" +
                 std::to_string(level) + "," + genders[g] + "," + bands[a] + "," +
                 std::to_string(s) + "," + std::to_string(level) + "\n";
  const BatchRun r = Score(csv);
  ASSERT_EQ(r.status, kAllScored) << r.errors;
  // 2 genders, 3 bands, 21 scores from 5 to 25 and 2 levels make 252.
  ASSERT_EQ(r.rows.size(), 252u);
  std::size_t i = 0;
  for (int g = 0; g < 2; ++g)
    for (int a = 0; a < 3; ++a)
      for (int s = 5; s <= 25; ++s)
        for (int level : {95, 90}) {
          TNormTable t;
          LoadNormTable(g, a, t);
          const PercentileRank pr = ComputePercentileRank(t, s);
          Extended lower, upper;
          // The limits come back as fractions of 1 while pr.pr is already a percentage, so only
          // the limits are multiplied by 100 below.
          EstimatePRInterval(t.CellN, pr.count_below, pr.count_at, level, lower, upper);
          const std::vector<std::string> expected = {
              std::to_string(g) + std::to_string(a) + "-" + std::to_string(s) + "-" + std::to_string(level),
              genders[g], bands[a], std::to_string(s), std::to_string(s), std::to_string(level),
              std::to_string(static_cast<long>(pr.count_below)),
              std::to_string(static_cast<long>(pr.count_at)), std::to_string(t.CellN),
              Fixed4(pr.pr), Fixed4(lower * 100), Fixed4(upper * 100), ""};
          EXPECT_EQ(r.rows[i++], expected);
        }
}

// An entry a row, the n-th entry for the n-th row: the case line, then the window's report of the
// case; a refused row's entry is one line with its reason.
TEST(BatchScoring, ReportFileHasAnEntryForEveryRowInOrder) {
  // The columns are out of order and there is no id, so the case is named by its row number. The
  // quoted note spans two lines yet is one data row, and the empty level of the first row means
  // 95.
  const BatchRun r = Score(
      "raw_score,notes,gender,age_band,level\n"
      "12,\"first line\nsecond line\",f,16-34,\n"
      "4,,m,55+,\n"
      "25,,m,55  and above,90\n",
      [] {
        Options o;
        o.summary = true;
        return o;
      }());
  ASSERT_EQ(r.status, kSomeRefused);
  // Each entry already ends its last line, so the three line ends give three empty lines before
  // the rule. The separator stands between entries, not after the last.
  const std::string separator = "\r\n\r\n\r\n" + std::string(103, '=') + "\r\n";
  std::string expected;
  // Builds the expected text with ComposeReport itself, so a change of the report's wording does
  // not break this test, but a wrong input passed by the batch code does.
  auto add = [&](int gender, int age, int score, int level, std::vector<std::string> notes) {
    ReportInputs in = testing::CaseReportInputs(gender, age, score, level);
    in.summary = 1;
    in.notes = std::move(notes);
    for (const std::string& line : ComposeReport(in)) expected += line + "\r\n";
  };
  expected += "Case: 1 (data row 1)\r\n";
  add(0, 0, 12, 95, {"first line", "second line"});
  expected += separator + "Case: 2 (data row 2) refused: raw_score: \"4\" is outside the range 5 to 25\r\n";
  expected += separator + "Case: 3 (data row 3)\r\n";
  add(1, 2, 25, 90, {});
  EXPECT_EQ(r.report, expected);
}

TEST(BatchScoring, BadRowsGetTheirOwnErrorAndEveryRowIsKept) {
  struct Case {
    const char* row;  // id,gender,age_band,raw_score
    const char* error;
  };
  // 25.5 is refused although cutting it would give 25, so the range is checked before the fraction
  // is dropped. A quote inside an unquoted field is plain text. The nullptr marks the one row to
  // be scored.
  const Case cases[] = {
      {"1,f,16-34,abc", "raw_score: \"abc\" is not a number"},
      {"2,f,16-34,5-", "raw_score: \"5-\" is not a number"},
      {"3,f,16-34,1.2.3", "raw_score: \"1.2.3\" is not a number"},
      {"4,f,16-34,4.9", "raw_score: \"4.9\" is outside the range 5 to 25"},
      {"5,f,16-34,25.5", "raw_score: \"25.5\" is outside the range 5 to 25"},
      {"6,f,16-34,", "raw_score is missing"},
      {"7,x,16-34,12", "gender: \"x\" is not one of female, male, f, m"},
      {"8,f,60+,12", "age_band: \"60+\" is not one of 16-34, 35-54, 55+"},
      {"9,f,16-34", "the row has 3 fields; the header row has 4"},
      {"10,f,16-34,1\"2", "raw_score: \"1\"2\" is not a number"},
      {"11,f,16-34,12,extra", "the row has 5 fields; the header row has only 4"},
      {"12,F,16 - 34 years,12.7", nullptr},
  };
  std::string csv = "id,gender,age_band,raw_score\n";
  for (const Case& c : cases) csv += std::string(c.row) + "\n";
  const BatchRun r = Score(csv);
  EXPECT_EQ(r.status, kSomeRefused);
  ASSERT_EQ(r.rows.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::vector<std::string>& row = r.rows[i];
    ASSERT_EQ(row.size(), 13u) << cases[i].row;
    // The id is kept even for rows with too few or too many fields.
    EXPECT_EQ(row[0], std::to_string(i + 1));
    if (cases[i].error == nullptr) {
      // 12.7 is scored as 12, while the raw_score column keeps it as read.
      EXPECT_EQ(row[4], "12");
      EXPECT_EQ(row[3], "12.7");
      EXPECT_EQ(row[12], "");
    } else {
      EXPECT_EQ(row[12].rfind(cases[i].error, 0), 0u) << row[12];
      // Columns 4 to 11 run from the score to the upper limit and must be empty, so no number can
      // be taken for a result. Column 5, the level, is not checked.
      for (int col = 4; col <= 11; ++col) {
        if (col != 5) {
          EXPECT_EQ(row[col], "") << cases[i].row << " column " << col;
        }
      }
    }
  }
}

TEST(BatchScoring, DelimitersBomLineEndsAndEmptyLines) {
  // The rank agrees with the counts: those below plus half of those at the score, (641 + 46) /
  // 1391, is 49.3889 percent.
  const std::string expected = "A,female,16-34,12,12,95,641,92,1391,49.3889,45.0089,53.7704,";
  // The delimiter is found without an option: semicolon, tab after a byte order mark, then comma.
  // Header names match in any case, unknown columns are ignored, and empty lines are skipped
  // without becoming rows.
  const std::string inputs[] = {
      "ID;Gender;AGE_BAND;Raw_Score\r\nA;f;16-34;12\r\n",
      "\xEF\xBB\xBFid\tgender\tage_band\traw_score\nA\tf\t16-34\t12\n",
      "raw_score,other,age_band,gender,id\n\n12,x,16-34,Female,A\n\n",
  };
  for (const std::string& csv : inputs) {
    const BatchRun r = Score(csv);
    EXPECT_EQ(r.status, kAllScored) << r.errors;
    ASSERT_EQ(r.rows.size(), 1u) << csv;
    std::string joined;
    for (const std::string& f : r.rows[0]) joined += (joined.empty() ? "" : ",") + f;
    // With an empty error, joined already ends in the comma before it, as expected does, and both
    // sides then get one more. With an error, the texts differ and the check fails.
    EXPECT_EQ(joined + (r.rows[0].back().empty() ? "," : ""), expected + ",") << csv;
  }
}

TEST(BatchScoring, BadFilesFailWithAMessageNamingTheFile) {
  struct Case {
    const char* csv;
    const char* message;
  };
  const Case cases[] = {
      {"id,gender,raw_score\nA,f,12\n", "lacks the column(s) age_band (or age)"},
      {"", "the file is empty"},
      {"id,gender,age_band,raw_score\n", "no data rows"},
      {"id,gender,age_band,raw_score,gender\nA,f,16-34,12,f\n", "appears twice"},
      {"id,gender,age_band,raw_score,notes\nA,f,16-34,12,\"open\nB,m,55+,12,\n",
       "unbalanced quotes"},
  };
  for (const Case& c : cases) {
    const BatchRun r = Score(c.csv);
    EXPECT_EQ(r.status, kFailed) << c.csv;
    EXPECT_EQ(r.errors.rfind("cases.csv: ", 0), 0u) << r.errors;  // the library names no program
    EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
  }
}

// A run with no threads of its own through the io library's C interface, its pieces scored by
// two piece scorers elsewhere (here, in this process), as the page's helpers score them: each
// takes every other piece, in their order, and the host brings the pieces back newest first,
// three at a time, and all of them whenever the run awaits them.
struct ElsewhereRun {
  int status = 0;
  std::string output, messages;
};

ElsewhereRun ScoreElsewhere(const std::string& csv, const Options& options) {
  struct Host {
    QuillonRun* options = nullptr;
    QuillonCsvRun* run = nullptr;
    QuillonPieceScorer* scorers[2] = {};
    std::string output;
    struct Given {
      long sequence;
      std::string text;
      long rows_before;
    };
    std::vector<Given> held;
    bool ok = true;
    void BringBack(std::size_t keep) {
      if (held.size() <= keep) return;
      struct Scored {
        long sequence;
        std::string output, result;
      };
      std::vector<Scored> scored;
      for (const Given& g : held) {
        QuillonPieceScorer* scorer = scorers[g.sequence % 2];
        quillon_piece_score(scorer, g.text.data(), g.text.size(), g.rows_before);
        std::size_t output_size = 0, result_size = 0;
        const char* out = quillon_piece_output(scorer, &output_size);
        const char* result = quillon_piece_result(scorer, &result_size);
        scored.push_back({g.sequence, std::string(out, output_size), std::string(result, result_size)});
      }
      held.clear();
      for (auto s = scored.rbegin(); s != scored.rend() && ok; ++s)
        ok = quillon_csv_run_deliver(run, s->sequence, s->output.data(), s->output.size(), s->result.data(),
                                     s->result.size()) == 1;
    }
  } host;
  host.options = new QuillonRun(QUILLON_WORDS_COMMAND_LINE);
  host.options->options = options;
  host.run = quillon_csv_run_new(host.options, static_cast<double>(csv.size()), 0, nullptr,
                                 [](void* h, int, const char* data, size_t size) {
                                   static_cast<Host*>(h)->output.append(data, size);
                                 },
                                 &host);
  EXPECT_EQ(quillon_csv_run_hand_pieces(
                host.run,
                [](void* h, const char* setup, size_t size) {
                  auto& me = *static_cast<Host*>(h);
                  for (QuillonPieceScorer*& scorer : me.scorers) {
                    scorer = quillon_piece_scorer_new(me.options, setup, size);
                    ASSERT_NE(scorer, nullptr);
                  }
                },
                [](void* h, long sequence, const char* text, size_t size, long rows_before) {
                  static_cast<Host*>(h)->held.push_back({sequence, std::string(text, size), rows_before});
                },
                &host),
            1);
  for (std::size_t at = 0; at < csv.size() && host.ok; at += 50000) {
    host.ok = quillon_csv_run_feed(host.run, csv.data() + at, std::min<std::size_t>(50000, csv.size() - at)) == 1;
    host.BringBack(host.held.size() >= 3 ? 0 : host.held.size());
    while (host.ok && quillon_csv_run_awaiting(host.run)) {
      host.BringBack(0);
      host.ok = quillon_csv_run_feed(host.run, nullptr, 0) == 1;
    }
  }
  ElsewhereRun r;
  while ((r.status = quillon_csv_run_finish(host.run, 0)) == QUILLON_PIECES_OUT) host.BringBack(0);
  if (r.status != kFailed) {
    EXPECT_EQ(quillon_csv_run_pieces_out(host.run), 0);
  }
  r.output = host.output;
  r.messages = quillon_csv_run_messages(host.run);
  quillon_csv_run_free(host.run);
  for (QuillonPieceScorer* scorer : host.scorers)
    if (scorer) quillon_piece_scorer_free(scorer);
  delete host.options;
  return r;
}

// A study long enough to be cut into many pieces, each case with a twist of its own: scored on
// five threads, or by scorers elsewhere, it gives the bytes, the messages and the status it gives
// on one.
TEST(BatchScoring, SeveralThreadsGiveTheBytesOfOne) {
  // Rows enough for many of the larger pieces a host scores, each twist at its row times kLate.
  constexpr int kLate = 4;
  constexpr int kRows = 6000 * kLate;
  // Row n (from 1) of the study, or the text a twist puts there.
  const auto study = [](const std::string& header, const std::function<std::string(int)>& twist,
                        const char* line_end = "\n") {
    std::string csv = header + line_end;
    for (int n = 1; n <= kRows; ++n) {
      std::string row = twist(n);
      if (row.empty()) {
        row += 'P';
        row += std::to_string(100000 + n);
        row += n % 2 ? ",f," : ",m,";
        row += std::to_string(16 + n % 70);
        row += ',';
        row += std::to_string(5 + n % 21);
        row += ",visit ";
        row += std::to_string(n % 4);
      }
      csv += row;
      csv += line_end;
    }
    return csv;
  };
  const std::string header = "id,gender,age,raw_score,note";
  const auto none = [](int) { return std::string(); };
  Options keep;
  keep.keep_columns = true;
  Options jsonl;
  jsonl.format = Format::kJsonl;
  struct Case {
    const char* what;
    std::string csv;
    Options options;
  };
  const Case cases[] = {
      {"kept columns", study(header, none), keep},
      {"JSON lines, CR LF and blank lines", study(header, none, "\r\n\r\n"), jsonl},
      {"refused rows late", study(header, [](int n) {
         return n == 2500 * kLate ? "A,x,40,12,bad gender" : n == 4100 * kLate ? "B,f,40,30,too high" : "";
       }), keep},
      {"no id column: the row's number stands in",
       study("gender,age,raw_score,note", [](int n) {
         return n == 3000 * kLate ? "f,40,40,refused" : "m,40,12,a note long enough for many pieces of rows";
       }), {}},
      {"quoted line breaks in every row", study(header, [](int n) {
         std::string row = "Q";
         row += std::to_string(n);
         row += ",f,30,12,\"line ,\r\nnext \"\"quoted\"\"\"";
         return row;
       }), keep},
      {"a byte that is no UTF-8 late", study(header, [](int n) {
         return n == 3300 * kLate ? std::string("C,m,50,14,caf\xE9") : std::string();
       }), keep},
      {"a short row and a long one", study(header, [](int n) {
         return n == 1700 * kLate ? "D,f,30" : n == 2900 * kLate ? "E,f,30,12,a,b" : "";
       }), keep},
      {"a field over the limit late", study(header, [](int n) {
         std::string row;
         if (n == 4000 * kLate) row.append("F,f,30,12,").append((1 << 20) + 1, 'z');
         return row;
       }), keep},
      {"a row longer than a piece, under the limits", study(header, [](int n) {
         std::string row;
         if (n == 2000 * kLate) row.append("G").append(900000, 'g').append(",f,30,12,").append(900000, 'n');
         return row;
       }), keep},
      {"a quote left open late", study(header, [](int n) { return n == 5000 * kLate ? "H,f,30,12,\"open" : ""; }), keep},
      {"the last row without its line end", study(header, none).substr(0, study(header, none).size() - 1), keep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string outputs[3], messages[3];
    int statuses[3];
    for (int i = 0; i < 2; ++i) {
      Options options = c.options;
      options.threads = i == 0 ? 1 : 5;
      std::istringstream in(c.csv);
      std::ostringstream out, errors;
      // The C interface's run names no file, as the one elsewhere does not.
      statuses[i] = ScoreCsv(in, out, nullptr, options, errors, "");
      outputs[i] = out.str();
      messages[i] = errors.str();
    }
    const ElsewhereRun elsewhere = ScoreElsewhere(c.csv, c.options);
    statuses[2] = elsewhere.status;
    outputs[2] = elsewhere.output;
    messages[2] = elsewhere.messages;
    for (int i = 1; i < 3; ++i) {
      SCOPED_TRACE(i == 1 ? "five threads" : "scored elsewhere");
      EXPECT_EQ(statuses[i], statuses[0]);
      EXPECT_EQ(messages[i], messages[0]);
      if (statuses[0] == kFailed) {
        // What reached the stream before the failure (a file's is abandoned): rows as they are,
        // as many as were written out by then.
        const std::size_t shorter = std::min(outputs[0].size(), outputs[i].size());
        EXPECT_TRUE(outputs[0].compare(0, shorter, outputs[i], 0, shorter) == 0);
      } else {
        EXPECT_TRUE(outputs[i] == outputs[0]) << "the outputs differ; their sizes " << outputs[0].size() << " and "
                                              << outputs[i].size();
        EXPECT_GE(std::count(outputs[0].begin(), outputs[0].end(), '\n'), kRows) << messages[0];
      }
    }
  }
}

// A data file of many rows is scored on several threads, the workers' rows taken in pieces, and
// an SPSS file is written in parts side by side, each by a writer of its own: the file is the one
// a single thread makes, byte for byte but the time of writing in its header. Its rows from a
// CSV file (texts and numbers of the output's own columns and kept ones), then from an SPSS file
// with its variables kept (their labels and value labels as they were), into SPSS and CSV.
TEST(BatchScoring, DataFilesMadeOnSeveralThreadsAreTheFilesMadeOnOne) {
  std::string csv = "id,gender,age,raw_score,site,weight\n";
  for (int n = 1; n <= 5000; ++n) {
    csv += 'P';
    csv += std::to_string(n);
    csv += n % 3 ? ",f," : ",male,";
    csv += std::to_string(16 + n % 70);
    csv += ',';
    csv += n % 97 ? std::to_string(5 + n % 21) : std::string("99");  // refused now and then
    // The widest site and the one weight that is no number in the middle of the file alone: what
    // the workers saw of the columns decides the file's variables.
    csv += n == 2500 ? ",the widest site of all, seen by one of the workers alone," : n % 5 ? ",north," : ",south,";
    if (n == 2600) {
      csv += "unknown";
    } else if (n % 7) {
      csv += std::to_string(40 + n % 50);
      csv += '.';
      csv += std::to_string(n % 10);
    }
    csv += '\n';
  }
  const auto made = [](const std::function<int(std::ostream&, const Options&)>& score, Format format,
                        unsigned threads, bool keep = true, bool score_as_raw = false) {
    Options options;
    options.format = format;
    options.keep_columns = keep;
    options.threads = threads;
    if (score_as_raw) options.column_for["raw_score"] = "score";  // a plain number read as a field
    std::ostringstream out;
    EXPECT_EQ(score(out, options), kSomeRefused);
    return out.str();
  };
  // The time of writing blanked: SPSS's date and time at bytes 92 to 108, Stata's after its tag.
  const auto timeless = [](std::string bytes) {
    const std::size_t stata = bytes.find("<timestamp>");
    const std::size_t at = stata != std::string::npos ? stata + 11 : 92, size = stata != std::string::npos ? 18 : 17;
    if (bytes.size() > at + size) std::fill(bytes.begin() + at, bytes.begin() + at + size, ' ');
    return bytes;
  };
  const auto from_csv = [&csv](std::ostream& out, const Options& options) {
    std::istringstream in(csv);
    std::ostringstream errors;
    return ScoreCsv(in, out, nullptr, options, errors, "study.csv");
  };
  const std::string sav = made(from_csv, Format::kSav, 1);
  ASSERT_GT(sav.size(), 100000u);
  EXPECT_TRUE(timeless(made(from_csv, Format::kSav, 5)) == timeless(sav)) << "SPSS from CSV";
  // A workbook's parts, but the time it was made at.
  const auto parts = [](const std::string& xlsx) {
    std::map<std::string, std::string> members = testing::ZipMembers(xlsx);
    members.erase("docProps/core.xml");
    return members;
  };
  const std::string xlsx = made(from_csv, Format::kXlsx, 1);
  ASSERT_GT(parts(xlsx).count("xl/worksheets/sheet1.xml"), 0u);
  EXPECT_TRUE(parts(made(from_csv, Format::kXlsx, 5)) == parts(xlsx)) << "workbook from CSV";
  const std::string dta = made(from_csv, Format::kDta, 1);
  ASSERT_GT(dta.size(), 100000u);
  EXPECT_TRUE(timeless(made(from_csv, Format::kDta, 5)) == timeless(dta)) << "Stata from CSV";

  const testing::OwnScratchFile scratch("parts_study.sav");
  const std::string& path = scratch.path;
  std::ofstream(path, std::ios::binary) << sav;
  const auto from_sav = [&path](std::ostream& out, const Options& options) {
    std::ostringstream errors;
    return ScoreStatFile(path, InputFormat::kSav, out, nullptr, options, errors, "study.sav");
  };
  const std::string kept = made(from_sav, Format::kSav, 1);
  ASSERT_GT(kept.size(), sav.size());
  EXPECT_TRUE(timeless(made(from_sav, Format::kSav, 5)) == timeless(kept)) << "SPSS from SPSS";
  const std::string text = made(from_sav, Format::kCsv, 1);
  ASSERT_GT(text.size(), 100000u);
  EXPECT_TRUE(made(from_sav, Format::kCsv, 5) == text) << "CSV from SPSS";
  EXPECT_TRUE(parts(made(from_sav, Format::kXlsx, 5)) == parts(made(from_sav, Format::kXlsx, 1)))
      << "workbook from SPSS";
  // The workers make no text for a number kept only into a data file, or not kept: its value is
  // written, as one thread writes it from the cell whose text it made. A number read as a field
  // (the raw score from the plain number `score`) has its text: its echo shows it.
  for (const bool keep : {true, false}) {
    for (const Format format : {Format::kSav, Format::kDta})
      EXPECT_TRUE(timeless(made(from_sav, format, 5, keep, true)) == timeless(made(from_sav, format, 1, keep, true)))
          << "a data file from SPSS, variables kept: " << keep;
    EXPECT_TRUE(made(from_sav, Format::kCsv, 5, keep, true) == made(from_sav, Format::kCsv, 1, keep, true))
        << "CSV from SPSS, variables kept: " << keep;
  }

  // The workers make an SPSS file's cells from the values read; ReadStat's cases, from one that
  // reader is not sure of on, come as cells among them, in their order: here from case 2500,
  // whose id ends in the first byte of a character (ReadStat drops it).
  std::string damaged = sav;
  const std::size_t id = damaged.find("P2500   ");
  ASSERT_NE(id, std::string::npos);
  damaged[id + 5] = '\xe2';
  std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
  struct Count : StatRowSink {
    void OnVariables(const std::vector<StatVariable>&) override {}
    bool OnRow(const StatCell*, std::size_t) override { return true; }
  } count;
  SavCaseReport report;
  ASSERT_EQ(ReadStatFile(path, InputFormat::kSav, count, std::nullopt, nullptr, SavCaseReader::kOwnWhereSure, &report),
            std::nullopt);
  EXPECT_EQ(report.handed_over_at, 2499);
  EXPECT_TRUE(timeless(made(from_sav, Format::kSav, 5)) == timeless(made(from_sav, Format::kSav, 1)))
      << "SPSS from SPSS, read in part by ReadStat";
  EXPECT_TRUE(made(from_sav, Format::kCsv, 5) == made(from_sav, Format::kCsv, 1)) << "CSV from SPSS, read in part by ReadStat";
}

// Where the system gives no thread (a limit on a user's processes), a run asked for five
// threads scores on its own and makes what one thread makes: no hang, no crash. In a child
// process whose user may start no more.
#if QUILLON_STAT_FILES
namespace {
ssize_t AppendTo(const void* data, size_t len, void* ctx) {
  static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), len);
  return static_cast<ssize_t>(len);
}
}  // namespace

// Stata's rows made in parts on five threads are those ReadStat writes on one: a Stata file of
// each of Stata's types, their missing and tagged missing values, kept into Stata; and a number
// beyond Stata in two parts is told at its first row, as one thread tells it.
TEST(BatchScoring, StataRowsMadeOnSeveralThreadsAreTheRowsMadeOnOne) {
  readstat_writer_t* writer = readstat_writer_init();
  readstat_set_data_writer(writer, AppendTo);
  readstat_writer_set_file_format_version(writer, 118);
  readstat_variable_t* gender = readstat_add_variable(writer, "gender", READSTAT_TYPE_STRING, 6);
  readstat_variable_t* age = readstat_add_variable(writer, "age", READSTAT_TYPE_INT8, 0);
  readstat_variable_t* raw = readstat_add_variable(writer, "raw_score", READSTAT_TYPE_INT16, 0);
  readstat_variable_t* count = readstat_add_variable(writer, "count", READSTAT_TYPE_INT32, 0);
  readstat_variable_t* share = readstat_add_variable(writer, "share", READSTAT_TYPE_FLOAT, 0);
  readstat_variable_t* weight = readstat_add_variable(writer, "weight", READSTAT_TYPE_DOUBLE, 0);
  readstat_variable_t* note = readstat_add_variable(writer, "note", READSTAT_TYPE_STRING, 12);
  const long rows = 5000;
  std::string bytes;
  ASSERT_EQ(readstat_begin_writing_dta(writer, &bytes, rows), READSTAT_OK);
  for (long r = 0; r < rows; ++r) {
    ASSERT_EQ(readstat_begin_row(writer), READSTAT_OK);
    readstat_insert_string_value(writer, gender, r % 3 ? "female" : "male");
    readstat_insert_int8_value(writer, age, static_cast<int8_t>(16 + r % 80));
    if (r % 11 == 0)
      readstat_insert_tagged_missing_value(writer, raw, static_cast<char>('a' + r % 26));
    else
      readstat_insert_int16_value(writer, raw, static_cast<int16_t>(5 + r % 21));
    if (r % 13 == 0)
      readstat_insert_missing_value(writer, count);
    else
      readstat_insert_int32_value(writer, count, static_cast<int32_t>(r * 40000 - 100000000));
    if (r % 7 == 0)
      readstat_insert_tagged_missing_value(writer, share, 'z');
    else
      readstat_insert_float_value(writer, share, static_cast<float>(r) / 7);
    readstat_insert_double_value(writer, weight, r % 17 ? r * 0.1 : -1e300);
    readstat_insert_string_value(writer, note, std::string(static_cast<std::size_t>(r % 13), 'n').c_str());
    ASSERT_EQ(readstat_end_row(writer), READSTAT_OK);
  }
  ASSERT_EQ(readstat_end_writing(writer), READSTAT_OK);
  readstat_writer_free(writer);
  const testing::OwnScratchFile scratch("typed_study.dta");
  const std::string& path = scratch.path;
  std::ofstream(path, std::ios::binary) << bytes;
  const auto made = [&path](unsigned threads, bool keep) {
    Options options;
    options.format = Format::kDta;
    options.keep_columns = keep;
    options.threads = threads;
    std::ostringstream out, errors;
    const int status = ScoreStatFile(path, InputFormat::kDta, out, nullptr, options, errors, "typed.dta");
    std::string file = out.str();
    const std::size_t stamp = file.find("<timestamp>");  // the time of writing, blanked
    if (stamp != std::string::npos && file.size() > stamp + 29) std::fill(file.begin() + stamp + 11, file.begin() + stamp + 29, ' ');
    return file + std::to_string(status) + errors.str();
  };
  for (const bool keep : {true, false}) {
    const std::string one = made(1, keep);
    ASSERT_GT(one.size(), 100000u);
    EXPECT_TRUE(made(5, keep) == one) << "variables kept: " << keep;
  }

  // A kept number of an SPSS file beyond Stata's largest, in rows 2,000 and 4,500: the run is
  // refused at the first.
  readstat_writer_t* spss = readstat_writer_init();
  readstat_set_data_writer(spss, AppendTo);
  readstat_variable_t* sex = readstat_add_variable(spss, "gender", READSTAT_TYPE_STRING, 6);
  readstat_variable_t* years = readstat_add_variable(spss, "age", READSTAT_TYPE_DOUBLE, 0);
  readstat_variable_t* score = readstat_add_variable(spss, "raw_score", READSTAT_TYPE_DOUBLE, 0);
  readstat_variable_t* big = readstat_add_variable(spss, "weight", READSTAT_TYPE_DOUBLE, 0);
  std::string sav;
  ASSERT_EQ(readstat_begin_writing_sav(spss, &sav, rows), READSTAT_OK);
  for (long r = 0; r < rows; ++r) {
    ASSERT_EQ(readstat_begin_row(spss), READSTAT_OK);
    readstat_insert_string_value(spss, sex, "female");
    readstat_insert_double_value(spss, years, 30);
    readstat_insert_double_value(spss, score, 12);
    readstat_insert_double_value(spss, big, r == 1999 || r == 4499 ? 1e308 : static_cast<double>(r));
    ASSERT_EQ(readstat_end_row(spss), READSTAT_OK);
  }
  ASSERT_EQ(readstat_end_writing(spss), READSTAT_OK);
  readstat_writer_free(spss);
  const testing::OwnScratchFile beyond_file("beyond_stata.sav");
  const std::string& beyond = beyond_file.path;
  std::ofstream(beyond, std::ios::binary) << sav;
  const auto refused = [&beyond](unsigned threads) {
    Options options;
    options.format = Format::kDta;
    options.keep_columns = true;
    options.threads = threads;
    std::ostringstream out, errors;
    const int status = ScoreStatFile(beyond, InputFormat::kSav, out, nullptr, options, errors, "beyond.sav");
    return std::to_string(status) + errors.str();
  };
  const std::string alone = refused(1);
  EXPECT_NE(alone.find("data row 2000"), std::string::npos) << alone;
  EXPECT_EQ(refused(5), alone);
}
#endif

TEST(BatchScoring, NoThreadToBeHadScoresAlone) {
  std::string csv = "id,gender,age,raw_score,site\n";
  for (int n = 1; n <= 4000; ++n) {
    csv += 'P';
    csv += std::to_string(n);
    csv += n % 2 ? ",f," : ",m,";
    csv += std::to_string(16 + n % 70);
    csv += ',';
    csv += std::to_string(5 + n % 21);
    csv += ",north\n";
  }
  const auto made = [&csv](Format format, unsigned threads) {
    Options options;
    options.format = format;
    options.keep_columns = true;
    options.threads = threads;
    std::istringstream in(csv);
    std::ostringstream out, errors;
    // The status and messages after the output, whose time of making sits at its start.
    const int status = ScoreCsv(in, out, nullptr, options, errors, "study.csv");
    return out.str() + std::to_string(status) + errors.str();
  };
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::alarm(120);  // a hang (a piece waiting for a worker that never came) ends as a failure
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_NPROC, &none) != 0) ::_exit(4);
    if (std::thread t; true) {
      try {
        t = std::thread([] {});
        t.join();
        ::_exit(5);  // the limit does not hold here: nothing to show
      } catch (const std::system_error&) {
      }
    }
    // The time of making blanked, as above.
    const auto timeless = [](std::string bytes) {
      const std::size_t stata = bytes.find("<timestamp>");
      const std::size_t at = stata != std::string::npos ? stata + 11 : 92, size = stata != std::string::npos ? 18 : 17;
      if (bytes.size() > at + size) std::fill(bytes.begin() + at, bytes.begin() + at + size, ' ');
      return bytes;
    };
    bool same = true;
    for (const Format f : {Format::kCsv, Format::kJsonl, Format::kSav, Format::kDta})
      same = same && timeless(made(f, 5)) == timeless(made(f, 1));
    std::map<std::string, std::string> five = testing::ZipMembers(made(Format::kXlsx, 5)),
                                       one = testing::ZipMembers(made(Format::kXlsx, 1));
    five.erase("docProps/core.xml");
    one.erase("docProps/core.xml");
    same = same && five.size() > 5 && five == one;
    ::_exit(same ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the run without threads crashed or hung";
  if (WEXITSTATUS(status) == 5) GTEST_SKIP() << "threads are not limited here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace quillon::batch
