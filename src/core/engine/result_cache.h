// The 252 results of the norms (six cells, 21 raw scores, two levels), each computed once a
// process, and the norm table made of them: what quillon-batch --table writes and R's and
// Python's table() return.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/case_scoring.h"
#include "engine/case_types.h"
#include "engine/norm_tables.h"

namespace quillon {

// The norm table's columns.
inline constexpr const char* kTableFields[10] = {"gender",   "age_band", "score", "level",
                                                 "count_below", "count_at", "cell_n", "pr",
                                                 "pr_lower", "pr_upper"};

// The 252 results (six cells, 21 scores, two levels), each at its own place 0 to 251.
inline constexpr std::size_t kResultCount = kGenderCount * kAgeBandCount * 21 * 2;
inline std::size_t ResultIndex(Cell cell, int score, IntervalLevel level) {
  return ((static_cast<std::size_t>(Index(cell.gender)) * kAgeBandCount + Index(cell.age_band)) * 21 +
          static_cast<std::size_t>(score - kMinRawScore)) * 2 + Index(level);
}

// The result of a cell, score and level: only 252 exist, so each is computed once per process.
// Score 5 to 25.
const ScoredCase& CachedScore(Cell cell, int score, IntervalLevel level);

// One row of the norm table: a cell, a raw score, a level and its result.
struct NormTableRow {
  Cell cell;
  int score;
  IntervalLevel level;
  const ScoredCase* result;
};

// The norm table's rows in their one order (female before male, the bands in order, score 5 to
// 25, 95% before 90%): all 252, or the 126 of `only`.
std::vector<NormTableRow> NormTableRows(std::optional<IntervalLevel> only = std::nullopt);

// The same rows as columns, named by kTableFields, the percentages as doubles: what a data frame
// of R or Python is made from.
struct NormTableColumns {
  std::vector<std::string> gender, age_band;
  std::vector<int> score, level, count_below, count_at, cell_n;
  std::vector<double> pr, pr_lower, pr_upper;
};
NormTableColumns NormTableAsColumns(std::optional<IntervalLevel> only = std::nullopt);

}  // namespace quillon
