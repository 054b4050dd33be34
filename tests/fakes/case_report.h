// The report inputs for one case, computed by the core as the Compute command computes them: the
// reference that the windows, the batch tool and the end-to-end test are compared with.
#pragma once

#include "engine/bayes_engines.h"
#include "engine/norm_tables.h"
#include "engine/percentile_rank.h"
#include "engine/report.h"

namespace quillon::testing {

inline ReportInputs CaseReportInputs(int gender, int age, int score, int level = 95) {
  TNormTable t;
  LoadNormTable(gender, age, t);
  const PercentileRank r = ComputePercentileRank(t, score);
  ReportInputs in;
  in.gender = gender;
  in.age_band = age;
  in.interval = level == 90 ? 1 : 0;
  in.score = score;
  in.pr = r.pr;
  EstimatePRInterval(t.CellN, r.count_below, r.count_at, level, in.lower, in.upper);
  return in;
}

}  // namespace quillon::testing
