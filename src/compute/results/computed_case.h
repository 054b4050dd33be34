// A case as one Compute left it: what its sheet and chart are made of.
#pragma once

#include <string>
#include <vector>

#include "engine/case_scoring.h"
#include "sheet/case_sheet.h"

namespace quillon {

struct ComputedCase {
  ScoredCase scored;
  std::vector<std::string> notes;   // as the notes box showed them
  std::vector<std::string> report;  // the report as the first of a results window
  sheet::SheetTime time;            // when Compute ran
};

}  // namespace quillon
