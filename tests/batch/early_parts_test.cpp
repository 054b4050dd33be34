// An SPSS or Stata file's rows made while the study is still being scored, into the file at
// their places before its dictionary is settled, give the file the rows made afterwards give,
// byte for byte but the time of writing: where the dictionary stays as it stood, and where a later row
// changes it (a wider text, a text among numbers, a refusal's longer message), when the early
// rows are dropped. Only a file replaced whole takes rows at their places; a stream (here a
// string) takes the rows in order, once the dictionary is settled.
#if QUILLON_STAT_FILES
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "batch/own_scratch_file.h"
#include "io/batch_scoring.h"
#include "io/safe_file_stream.h"
#include "io/usable_processors.h"

namespace quillon::batch {
namespace {

// More rows than are scored before rows are made early (65,536), with `late` at row `at`.
std::string Study(int at, const std::string& late) {
  std::string csv = "id,gender,age,raw_score,site,weight\n";
  for (int n = 1; n <= 100000; ++n) {
    if (n == at) {
      csv += late + '\n';
      continue;
    }
    csv += 'P' + std::to_string(1000000 + n) + (n % 3 ? ",f," : ",male,") + std::to_string(16 + n % 70) + ',' +
           (n % 97 ? std::to_string(5 + n % 21) : "99") + (n % 5 ? ",north," : ",south,") +
           std::to_string(40 + n % 50) + '.' + std::to_string(n % 10) + '\n';
  }
  return csv;
}

// The time of writing blanked: SPSS's date and time at bytes 92 to 108, Stata's after its tag.
std::string Timeless(std::string bytes) {
  const std::size_t stata = bytes.find("<timestamp>");
  const std::size_t at = stata != std::string::npos ? stata + 11 : 92, size = stata != std::string::npos ? 18 : 17;
  if (bytes.size() > at + size) std::fill(bytes.begin() + at, bytes.begin() + at + size, ' ');
  return bytes;
}

const char* FormatName(Format format) { return format == Format::kSav ? "SPSS" : "Stata"; }

using Score = std::function<int(std::ostream&, const Options&, std::ostream&)>;

// The file, its exit status and messages: into a string, or into a file replaced whole.
std::string Made(const Score& score, Format format, bool into_file) {
  Options options;
  options.format = format;
  options.keep_columns = true;
  options.threads = 5;
  std::ostringstream errors;
  if (!into_file) {
    std::ostringstream out;
    const int status = score(out, options, errors);
    return Timeless(out.str()) + std::to_string(status) + errors.str();
  }
  const testing::OwnScratchFile scratch(format == Format::kSav ? "early_parts.sav" : "early_parts.dta");
  const std::string& path = scratch.path;
  int status;
  {
    SafeFileStream file(path);
    status = score(file.stream(), options, errors);
    file.Commit();
  }
  std::ifstream in(path, std::ios::binary);
  const std::string made(std::istreambuf_iterator<char>(in), {});
  return Timeless(made) + std::to_string(status) + errors.str();
}

TEST(EarlyParts, RowsMadeBeforeTheDictionaryIsSettledAreTheRowsMadeAfter) {
  if (UsableProcessors() < 9) GTEST_SKIP() << "rows are made early only beside four workers, the reader and the writer";
  struct Case {
    const char* what;
    int at;
    std::string late;
  };
  const Case cases[] = {
      {"the dictionary as it stood", 0, ""},
      {"a wider id late", 99000, "P1099000-a-wider-id,f,40,12,north,50.5"},
      {"a text among the weights late", 99000, "P1099000,f,40,12,north,unknown"},
      {"a refusal's longer message late", 99500, "P1099500,f,40,a raw score that is no number at all,north,50.5"},
  };
  const testing::OwnScratchFile sav_file("early_parts_study.sav");
  const std::string& sav_path = sav_file.path;
  for (const Case& c : cases) {
    const std::string csv = Study(c.at, c.late);
    const Score from_csv = [&csv](std::ostream& out, const Options& options, std::ostream& errors) {
      std::istringstream in(csv);
      return ScoreCsv(in, out, nullptr, options, errors, "study.csv");
    };
    for (const Format format : {Format::kSav, Format::kDta}) {
      const std::string in_order = Made(from_csv, format, false);
      ASSERT_GT(in_order.size(), 1000000u) << c.what;
      EXPECT_TRUE(Made(from_csv, format, true) == in_order) << c.what << ", from CSV into " << FormatName(format);
    }
    // The same rows from an SPSS file, its variables kept.
    {
      Options options;
      options.format = Format::kSav;
      std::istringstream in(csv);
      std::ostringstream sav, errors;
      ScoreCsv(in, sav, nullptr, options, errors, "study.csv");
      std::ofstream(sav_path, std::ios::binary) << sav.str();
    }
    const Score from_sav = [&sav_path](std::ostream& out, const Options& options, std::ostream& errors) {
      return ScoreStatFile(sav_path, InputFormat::kSav, out, nullptr, options, errors, "study.sav");
    };
    for (const Format format : {Format::kSav, Format::kDta})
      EXPECT_TRUE(Made(from_sav, format, true) == Made(from_sav, format, false))
          << c.what << ", from SPSS into " << FormatName(format);
  }
}

}  // namespace
}  // namespace quillon::batch
#endif
