// The chart's layout as the desktop program makes it, for the page's test to hold its SVG to:
// the picture of a case laid out natively, its three numbers beside the band as wide as given.
// Usage: chart_shapes_dump GENDER AGE_BAND SCORE LEVEL LOWER_WIDTH UPPER_WIDTH PR_WIDTH
//   (gender 0 female, 1 male; age band 0 to 2; level 95 or 90; widths in pixels)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sheet/chart_data.h"
#include "sheet/chart_layout.h"
#include "engine/result_cache.h"

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: chart_shapes_dump GENDER AGE_BAND SCORE LEVEL LOWER_WIDTH UPPER_WIDTH PR_WIDTH\n");
    return 2;
  }
  const auto gender = quillon::GenderFromIndex(std::atoi(argv[1]));
  const auto band = quillon::AgeBandFromIndex(std::atoi(argv[2]));
  const auto level = quillon::IntervalLevelFromPercent(std::atoi(argv[4]));
  const int score = std::atoi(argv[3]);
  if (!gender || !band || !level || score < quillon::kMinRawScore || score > quillon::kMaxRawScore) return 2;
  const quillon::ChartData data = quillon::ChartDataFor(quillon::CachedScore({*gender, *band}, score, *level));
  const double lower = std::strtod(argv[5], nullptr), upper = std::strtod(argv[6], nullptr),
               pr = std::strtod(argv[7], nullptr);
  const quillon::ChartPicture picture = quillon::LayoutChart(
      data, quillon::kChartWidth, quillon::kChartHeight, [&](const std::string& text, bool) {
        return text == data.lower_text ? lower : text == data.upper_text ? upper : pr;
      });
  std::puts(quillon::ChartPictureJson(picture).c_str());
}
