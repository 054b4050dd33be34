// The scoring core's numbers on whatever platform this is built for (x86-64, ARM64 under qemu,
// WebAssembly under node, the double variant): every rank and bound of the independent reference
// table, the literal whole reports, and the fast interval search against the term-by-term one on
// near-tie and random cells. No test framework, so that it cross-compiles with the core alone.
// Usage: platform_check REFERENCE_TABLE_CSV [RANDOM_CELLS [quick]]    Exit status 0 when all pass.
// "quick" (for emulators) leaves out the term-by-term search over the 252 built-in cells, whose
// bounds the reference table checks on this platform all the same.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/case_scoring.h"
#include "engine/fast_mixture.h"
#include "engine/report.h"
#include "fixtures/literal_reports.h"

namespace {

using quillon::Extended;

int g_failures = 0;

void Fail(const std::string& what) {
  if (++g_failures <= 20) std::printf("FAILED: %s\n", what.c_str());
}

// A decimal such as "0.0020599365234375", exactly a multiple of 2^-16, as that multiple.
bool Sixteenths(const std::string& text, long& units) {
  const auto point = text.find('.');
  if (text.rfind("0.", 0) != 0 || point != 1) return false;
  // 2^-16 = 5^16 / 10^16: the decimal's digits (at most 16) times 10^(16 - digits) over 5^16.
  std::string digits = text.substr(2);
  if (digits.size() > 16) return false;
  digits.append(16 - digits.size(), '0');
  const unsigned long long value = std::strtoull(digits.c_str(), nullptr, 10);
  const unsigned long long five16 = 152587890625ULL;
  if (value % five16 != 0) return false;
  units = static_cast<long>(value / five16);
  return true;
}

std::string Hex(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

void CheckReferenceTable(const char* path) {
  std::ifstream in(path);
  if (!in) return Fail(std::string("cannot read ") + path);
  std::string line;
  std::getline(in, line);
  int rows = 0;
  while (std::getline(in, line)) {
    std::stringstream f(line);
    std::string gender, band, score, level, below, at, n, pr, lower, upper, pr_double;
    for (std::string* field : {&gender, &band, &score, &level, &below, &at, &n, &pr, &lower, &upper, &pr_double})
      std::getline(f, *field, ',');
    const quillon::Cell cell{gender == "male" ? quillon::Gender::kMale : quillon::Gender::kFemale,
                             band == "16-34"   ? quillon::AgeBand::k16To34
                             : band == "35-54" ? quillon::AgeBand::k35To54
                                               : quillon::AgeBand::k55AndAbove};
    const quillon::ScoredCase s =
        quillon::ScoreCase(cell, std::stoi(score), *quillon::IntervalLevelFromPercent(std::stoi(level)));
    char rank[64];
    std::snprintf(rank, sizeof rank, "%.10f", static_cast<double>(s.pr));
    long lower_units = 0, upper_units = 0;
    const bool exact = Sixteenths(lower, lower_units) && Sixteenths(upper, upper_units);
    // The stored rank, bit for bit: the double nearest the exact rank on every platform.
    const double want = std::strtod(pr_double.c_str(), nullptr);
    if (std::memcmp(&want, &s.pr, sizeof want) != 0 || pr_double.empty())
      Fail("reference row " + line + ": the rank is stored as " + Hex(s.pr));
    if (static_cast<long>(s.count_below) != std::stol(below) || static_cast<long>(s.count_at) != std::stol(at) ||
        s.cell_n != std::stol(n) || rank != pr || !exact ||
        s.lower * 65536 != static_cast<Extended>(lower_units) ||
        s.upper * 65536 != static_cast<Extended>(upper_units))
      Fail("reference row " + line + ": got " + rank + ", " +
           std::to_string(static_cast<double>(s.lower * 65536)) + "/65536, " +
           std::to_string(static_cast<double>(s.upper * 65536)) + "/65536");
    ++rows;
  }
  if (rows != 252) Fail("the reference table has " + std::to_string(rows) + " rows, not 252");
  std::printf("reference table: %d rows (252 ranks, 504 bounds) checked\n", rows);
}

void CheckLiteralReports() {
  quillon::ReportSettings first;
  first.summary = true;
  first.notes = {"first visit", "second line"};
  if (quillon::ComposeReport(quillon::MakeReportInputs(
          quillon::ScoreCase({quillon::Gender::kFemale, quillon::AgeBand::k16To34}, 12, quillon::IntervalLevel::k95),
          first)) != quillon::testing::kFirstReportFemale1634Score12)
    Fail("the first literal report differs");
  quillon::ReportSettings later;
  later.results_empty = false;
  if (quillon::ComposeReport(quillon::MakeReportInputs(
          quillon::ScoreCase({quillon::Gender::kMale, quillon::AgeBand::k55AndAbove}, 25, quillon::IntervalLevel::k95),
          later)) != quillon::testing::kLaterReportMale55Score25)
    Fail("the later literal report differs");
  std::printf("literal reports: 2 checked\n");
}

struct Tally {
  long searches = 0, steps = 0, fallbacks = 0;
};

void CompareSearches(Extended n, Extended below, Extended at, Extended level, Tally& tally) {
  quillon::IntervalSearchStats stats;
  const quillon::PRInterval fast = quillon::FastMixtureInterval(n, below, at, level, &stats);
  const quillon::PRInterval term = quillon::TermByTermMixtureInterval(n, below, at, level);
  if (fast.lower != term.lower || fast.upper != term.upper)
    Fail("fast and term-by-term searches differ at N " + std::to_string(static_cast<long>(n)) + ", below " +
         std::to_string(static_cast<long>(below)) + ", at " + std::to_string(static_cast<long>(at)) +
         ", level " + std::to_string(static_cast<int>(level)) + ": " +
         std::to_string(static_cast<double>(fast.lower * 65536)) + "/" +
         std::to_string(static_cast<double>(fast.upper * 65536)) + " against " +
         std::to_string(static_cast<double>(term.lower * 65536)) + "/" +
         std::to_string(static_cast<double>(term.upper * 65536)));
  ++tally.searches;
  tally.steps += stats.steps;
  tally.fallbacks += stats.fallbacks;
}

void CheckSearches(int random_cells, bool quick) {
  Tally near, built_in, random;
  // Cells where the mixture lies within about 1e-17 of the target at a bisection point: without
  // the term-by-term fallback the fast value decides them wrongly.
  for (const auto& c : {std::array<Extended, 3>{1024, 0, 1024}, std::array<Extended, 3>{1224, 440, 784}})
    for (Extended level : {Extended{95}, Extended{90}}) CompareSearches(c[0], c[1], c[2], level, near);
  for (int g = 0; g < 2 && !quick; ++g)
    for (int a = 0; a < 3; ++a)
      for (int s = 5; s <= 25; ++s)
        for (const quillon::IntervalLevel level : {quillon::IntervalLevel::k95, quillon::IntervalLevel::k90}) {
          const quillon::ScoredCase c =
              quillon::ScoreCase({*quillon::GenderFromIndex(g), *quillon::AgeBandFromIndex(a)}, s, level);
          CompareSearches(c.cell_n, c.count_below, c.count_at, quillon::Percent(level), built_in);
        }
  std::mt19937_64 rng(20261216);
  for (int i = 0; i < random_cells; ++i) {
    const long n = std::uniform_int_distribution<long>(1, 20000)(rng);
    const long below = std::uniform_int_distribution<long>(0, n)(rng);
    const long room = std::min<long>(n - below, 800);
    const long at = std::uniform_int_distribution<long>(0, room)(rng);
    CompareSearches(n, below, at, i % 2 ? 90 : 95, random);
  }
  for (const auto& [name, t] : {std::pair{"near-tie", near}, std::pair{"built-in", built_in}, std::pair{"random", random}})
    std::printf("%s cells: %ld searches, %ld steps, %ld decided term by term\n", name, t.searches, t.steps,
                t.fallbacks);
  if (near.fallbacks == 0) Fail("the near-tie cells never fell back to the term-by-term sum");
}

// The slowest interval of the built-in cells, searched afresh (ScoreCase keeps its results).
void TimeWorstCase() {
  double worst = 0;
  for (int g = 0; g < 2; ++g)
    for (int a = 0; a < 3; ++a)
      for (int s = 5; s <= 25; ++s) {
        const quillon::ScoredCase c =
            quillon::ScoreCase({*quillon::GenderFromIndex(g), *quillon::AgeBandFromIndex(a)}, s, quillon::IntervalLevel::k95);
        const auto start = std::chrono::steady_clock::now();
        quillon::FastMixtureInterval(c.cell_n, c.count_below, c.count_at, 95);
        worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      }
  std::printf("worst built-in interval: %.2f ms\n", worst);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: platform_check REFERENCE_TABLE_CSV [RANDOM_CELLS]\n");
    return 2;
  }
  std::printf("extended type: %d-bit significand, exponents to %d\n",
              std::numeric_limits<Extended>::digits, std::numeric_limits<Extended>::max_exponent);
  CheckReferenceTable(argv[1]);
  CheckLiteralReports();
  CheckSearches(argc > 2 ? std::atoi(argv[2]) : 2000, argc > 3 && std::string(argv[3]) == "quick");
  TimeWorstCase();
  std::printf(g_failures ? "platform check: %d FAILED\n" : "platform check: all passed\n", g_failures);
  return g_failures ? 1 : 0;
}
