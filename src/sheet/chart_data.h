// What the picture of one case shows, apart from how it is drawn: its cell's title and frequency
// distribution, the person's raw score, and the rank and interval with the report's own roundings.
// Plain C++: the window draws it with Qt, the page as SVG.
#pragma once

#include <array>
#include <string>

#include "engine/case_scoring.h"

namespace quillon {

struct ChartData {
  std::string title;             // "Males aged 35 to 54, N = 1,743"
  std::array<int, 21> counts{};  // raw scores 5 to 25
  int score = 0;                 // the person's raw score, marked
  double pr = 0;                 // percent
  double lower = 0, upper = 0;   // percent
  std::string pr_text, lower_text, upper_text;  // as the report shows them
  int level = 95;
};

ChartData ChartDataFor(const ScoredCase& scored);

}  // namespace quillon
