// Scoring a CSV file of cases with the same core as the windows: the same tables, conversion,
// range check, interval and report text.
#pragma once

#include <iosfwd>
#include <string>

#include "engine/case_types.h"

namespace quillon::batch {

struct Options {
  IntervalLevel level = IntervalLevel::k95;  // used where a row has no level of its own
  bool summary = false;    // the normative summary in each report
};

enum ExitStatus : int { kAllScored = 0, kSomeRefused = 1, kFailed = 2 };

// Reads `in` (a header row, then one case per row), writes one output row per input data row to
// `out` and, when `report` is given, the text reports of the accepted rows. Problems with the file
// as a whole (no header, a missing or repeated required column, broken quoting, no data rows) are
// described on `errors` with the name `input_name` and give kFailed; `out` may then hold a part.
int ScoreCsv(std::istream& in, std::ostream& out, std::ostream* report, const Options& options,
             std::ostream& errors, const std::string& input_name);

}  // namespace quillon::batch
