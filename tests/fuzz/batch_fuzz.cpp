// libFuzzer target over the batch tool's row parsing and the raw-score conversion: any bytes as a
// CSV file, and the same bytes as a raw-score field.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "batch/batch_scoring.h"
#include "worksheet/metrics_papers.h"

namespace {

class NullPlatform : public quillon::PlatformServices {
 public:
  void Beep() override {}
  void ShowWarning(const std::string&) override {}
  void ShowInformation(const std::string&) override {}
  void ShowError(const std::string&) override {}
  bool Confirm(const std::string&) override { return false; }
  std::optional<std::string> AskSaveFileName(const std::string&) override { return std::nullopt; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  NullPlatform ui;
  if (!bytes.empty()) {
    const double value = quillon::ParseNumericField(bytes, "raw_score", ui);
    if (!quillon::InputErrorFlag) quillon::CheckRawScore("raw_score", value, ui);
  }

  std::istringstream in(bytes);
  std::ostringstream out, report, errors;
  const int status = quillon::batch::ScoreCsv(in, out, &report, {}, errors, "fuzz.csv");
  if (status < 0 || status > 2) __builtin_trap();
  return 0;
}
