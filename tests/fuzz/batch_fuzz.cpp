// libFuzzer target over the batch tool's row parsing and the raw-score conversion: any bytes as a
// CSV file, and the same bytes as a raw-score field.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "batch/batch_scoring.h"
#include "worksheet/metrics_papers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  if (const auto value = quillon::ParseNumber(bytes)) quillon::InRawScoreRange(*value);

  std::istringstream in(bytes);
  std::ostringstream out, report, errors;
  const int status = quillon::batch::ScoreCsv(in, out, &report, {}, errors, "fuzz.csv");
  if (status < 0 || status > 2) __builtin_trap();
  return 0;
}
