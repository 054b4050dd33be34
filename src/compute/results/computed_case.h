// A case as one Compute left it: what its sheet and chart are made of.
#pragma once

#include <string>
#include <vector>

#include <algorithm>

#include "engine/case_scoring.h"
#include "engine/report.h"
#include "sheet/case_sheet.h"

namespace quillon {

struct ComputedCase {
  ScoredCase scored;
  std::vector<std::string> notes;   // as the notes box showed them
  std::vector<std::string> report;  // the report as the first of a results window
  sheet::SheetTime time;            // when Compute ran
};

// A report as it stands alone: without the separator a report after others begins with.
inline std::vector<std::string> ReportStandingAlone(std::vector<std::string> report) {
  const std::vector<std::string> separator = ReportSeparator();
  if (report.size() >= separator.size() && std::equal(separator.begin(), separator.end(), report.begin()))
    report.erase(report.begin(), report.begin() + static_cast<std::ptrdiff_t>(separator.size()));
  return report;
}

}  // namespace quillon
