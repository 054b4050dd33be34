// The row every front end gives a scored case: the output columns' names, labels and kinds, once,
// and one case's typed values. The batch tool's CSV header, its data files' variables, Python's
// and R's data frames and the page's files are all made from these.
#pragma once

#include <optional>
#include <string>

#include "engine/case_scoring.h"
#include "engine/case_types.h"

namespace quillon::study {

enum class ColumnKind {
  kText,     // the id, the raw score as given, the reason
  kGender,   // "female" or "male" where read (codes 1 and 2 in data files)
  kAgeBand,  // "16-34", "35-54" or "55+" where read (codes 1 to 3)
  kWhole,    // a count or a whole number
  kPercent,  // a percentage, shown with the column's decimals
};

struct ScoredColumn {
  const char* name;
  const char* label;  // the variable label data files carry
  ColumnKind kind;
  int decimals;  // the digits after the point where the column is written as text
};

enum ScoredField {
  kIdColumn, kGenderColumn, kAgeBandColumn, kRawScoreColumn, kScoreColumn, kLevelColumn,
  kCountBelowColumn, kCountAtColumn, kCellNColumn, kPrColumn, kPrLowerColumn, kPrUpperColumn,
  kErrorColumn, kScoredColumnCount
};

inline constexpr ScoredColumn kScoredColumns[kScoredColumnCount] = {
    {"id", "Case identifier", ColumnKind::kText, 0},
    {"gender", "Gender", ColumnKind::kGender, 0},
    {"age_band", "Age band of the norms (years)", ColumnKind::kAgeBand, 0},
    {"raw_score", "VOKS raw score as given", ColumnKind::kText, 0},
    {"score", "VOKS raw score scored (5 to 25)", ColumnKind::kWhole, 0},
    {"level", "Level of the interval estimate (%)", ColumnKind::kWhole, 0},
    {"count_below", "Norm cases below the score", ColumnKind::kWhole, 0},
    {"count_at", "Norm cases at the score", ColumnKind::kWhole, 0},
    {"cell_n", "Norm cases in the cell", ColumnKind::kWhole, 0},
    {"pr", "Percentile rank (%)", ColumnKind::kPercent, 4},
    {"pr_lower", "Percentile rank, lower bound of the interval estimate (%)", ColumnKind::kPercent, 4},
    {"pr_upper", "Percentile rank, upper bound of the interval estimate (%)", ColumnKind::kPercent, 4},
    {"error", "Why the row was not scored", ColumnKind::kText, 0},
};

// The scored column called `name`, or nullptr.
const ScoredColumn* FindScoredColumn(std::string_view name);

// One case, read and scored.
struct ScoredRow {
  std::optional<Gender> gender;          // where read
  std::optional<AgeBand> band;           // where read (from the age band or the age)
  std::optional<IntervalLevel> level;    // where read
  int score = 0;                         // the truncated raw score, where scored
  const ScoredCase* result = nullptr;    // nullptr: refused
  std::string error;                     // why it was refused, else empty
  // Which field the age band's echo shows where the band was not read: the age in years where
  // the case has no age band, or a missing one beside an age (see echo.h).
  bool band_echo_shows_age = false;
};

}  // namespace quillon::study
