// Prints the report the core composes for one case, CR LF after every line, for the end-to-end
// test to compare with what the program saved.
// Usage: expected_report GENDER AGE_BAND SCORE [NOTE]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/bayes_engines.h"
#include "engine/norm_tables.h"
#include "engine/percentile_rank.h"
#include "engine/report.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  quillon::ReportInputs in;
  in.gender = std::atoi(argv[1]);
  in.age_band = std::atoi(argv[2]);
  in.score = std::atoi(argv[3]);
  if (argc > 4) in.notes = {argv[4]};
  quillon::TNormTable t;
  quillon::LoadNormTable(in.gender, in.age_band, t);
  const auto r = quillon::ComputePercentileRank(t, in.score);
  in.pr = r.pr;
  quillon::EstimatePRInterval(t.CellN, r.count_below, r.count_at, 95, in.lower, in.upper);
  for (const std::string& line : quillon::ComposeReport(in)) std::printf("%s\r\n", line.c_str());
}
