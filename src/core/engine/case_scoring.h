// The one road a case takes through the engine: its cell's norms, the percentile rank and the
// interval, then the report's inputs. The Compute command, the batch tool, the tests and the
// benchmarks all score through here.
#pragma once

#include <string>
#include <vector>

#include "distributions/extended.h"
#include "engine/case_types.h"
#include "engine/norm_tables.h"
#include "engine/report.h"

namespace quillon {

struct ScoredCase {
  Cell cell;
  int score = 0;  // 5 to 25
  IntervalLevel level = IntervalLevel::k95;
  Extended count_below = 0;
  Extended count_at = 0;
  int cell_n = 0;
  double pr = 0;
  Extended lower = 0;  // proportions
  Extended upper = 0;
};

// Loads the cell into `table` (the process-wide NormTable for the Compute command) and scores a
// raw score from 5 to 25.
ScoredCase ScoreCase(Cell cell, int score, IntervalLevel level, TNormTable& table);
// The same on a table of its own.
ScoredCase ScoreCase(Cell cell, int score, IntervalLevel level);

struct ReportSettings {
  bool summary = false;            // list the normative summary
  std::vector<std::string> notes;  // the notes' lines
  std::string notes_label = "User's Notes:";
  bool results_empty = true;  // the results text holds no line yet
};

ReportInputs MakeReportInputs(const ScoredCase& scored, const ReportSettings& settings);

}  // namespace quillon
