// The plain-text report of one Compute, line by line.
#pragma once

#include <string>
#include <vector>

#include "distributions/extended.h"

namespace quillon {

// Precondition of ComposeReport: gender is 0 or 1 and age_band 0, 1 or 2, since they index the
// summary and age-band tables directly; MakeReportInputs (engine/case_scoring.h) fills them from
// the case's enums, which can hold nothing else.
struct ReportInputs {
  int gender = 0;    // Gender: 0 female, 1 male
  int age_band = 0;  // AgeBand: 0 16-34, 1 35-54, 2 55 and above
  int interval = 0;  // IntervalLevel: 0 95%, 1 90%
  int summary = 0;   // 0 suppress, 1 list
  std::vector<std::string> notes;  // the notes' lines as the notes box shows them
  std::string notes_label = "User's Notes:";
  int score = 0;
  double pr = 0;
  Extended lower = 0;  // proportions
  Extended upper = 0;
  bool results_empty = true;  // the results text holds no line yet
};

std::vector<std::string> ComposeReport(const ReportInputs& in);

// The lines a report begins with when the results text already holds one: they part the two.
std::vector<std::string> ReportSeparator();

// The line of the result block that carries the four numbers.
std::string FormatResultLine(int score, double pr, Extended lower_percent, Extended upper_percent);

}  // namespace quillon
