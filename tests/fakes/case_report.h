// The report inputs for one case as the Compute command makes them, first in an empty results
// text: what the windows, the batch tool and the end-to-end test are compared with.
#pragma once

#include "engine/case_scoring.h"

namespace quillon::testing {

inline ReportInputs CaseReportInputs(int gender, int age, int score, int level = 95) {
  return MakeReportInputs(ScoreCase({*GenderFromIndex(gender), *AgeBandFromIndex(age)}, score,
                                    *IntervalLevelFromPercent(level)),
                          {});
}

}  // namespace quillon::testing
