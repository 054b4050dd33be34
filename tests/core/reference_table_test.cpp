// Every percentile rank and interval bound of the built-in norms against the reference table that
// tests/reference/make_interval_table.py computed in 40-digit arithmetic without the program's
// code. Besides equality to the digit the table holds, each bound must be an odd multiple of
// 2^-16, as exactly 15 halvings of [0, 1] give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/case_scoring.h"

namespace quillon {
namespace {

struct Row {
  std::string gender, age_band;
  int score = 0, level = 0;
  long count_below = 0, count_at = 0, cell_n = 0;
  std::string pr;  // 10 decimals
  std::string lower, upper;  // exact decimals of multiples of 2^-16
  std::string pr_double;     // the double nearest the exact rank, in its shortest text
};

std::vector<Row> ReadTable() {
  std::ifstream in(QUILLON_REFERENCE_DIR "/interval_table.csv");
  std::vector<Row> rows;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::stringstream fields(line);
    Row r;
    std::string score, level, below, at, n;
    std::getline(fields, r.gender, ',');
    std::getline(fields, r.age_band, ',');
    std::getline(fields, score, ',');
    std::getline(fields, level, ',');
    std::getline(fields, below, ',');
    std::getline(fields, at, ',');
    std::getline(fields, n, ',');
    std::getline(fields, r.pr, ',');
    std::getline(fields, r.lower, ',');
    std::getline(fields, r.upper, ',');
    std::getline(fields, r.pr_double, ',');
    r.score = std::stoi(score);
    r.level = std::stoi(level);
    r.count_below = std::stol(below);
    r.count_at = std::stol(at);
    r.cell_n = std::stol(n);
    rows.push_back(r);
  }
  return rows;
}

bool IsOddMultipleOf2ToMinus16(Extended bound) {
  const Extended scaled = bound * 65536;  // exact for any multiple of 2^-16 in (0, 1)
  return scaled == std::floor(scaled) && std::fmod(scaled, 2) == 1;
}

TEST(ReferenceTable, EveryRankAndBoundEqualsTheIndependentComputation) {
  const std::vector<Row> rows = ReadTable();
  ASSERT_EQ(rows.size(), 252u);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.gender + " " + r.age_band + " " + std::to_string(r.score) + " " +
                 std::to_string(r.level));
    const Cell cell{r.gender == "male" ? Gender::kMale : Gender::kFemale,
                    r.age_band == "16-34"   ? AgeBand::k16To34
                    : r.age_band == "35-54" ? AgeBand::k35To54
                                            : AgeBand::k55AndAbove};
    const ScoredCase s = ScoreCase(cell, r.score, *IntervalLevelFromPercent(r.level));
    EXPECT_EQ(s.count_below, r.count_below);
    EXPECT_EQ(s.count_at, r.count_at);
    EXPECT_EQ(s.cell_n, r.cell_n);
    char pr[64];
    std::snprintf(pr, sizeof pr, "%.10f", s.pr);
    EXPECT_EQ(pr, r.pr);
    const double stored = std::strtod(r.pr_double.c_str(), nullptr);
    EXPECT_EQ(std::memcmp(&stored, &s.pr, sizeof stored), 0) << r.pr_double;
    EXPECT_EQ(s.lower, std::strtold(r.lower.c_str(), nullptr)) << r.lower;
    EXPECT_EQ(s.upper, std::strtold(r.upper.c_str(), nullptr)) << r.upper;
    EXPECT_TRUE(IsOddMultipleOf2ToMinus16(s.lower)) << static_cast<double>(s.lower);
    EXPECT_TRUE(IsOddMultipleOf2ToMinus16(s.upper)) << static_cast<double>(s.upper);
  }
}

}  // namespace
}  // namespace quillon
