// The reading rules for one case's texts as researchers' files hold them: gender codes, age bands
// or ages in years, interval levels, and raw scores with a decimal comma or a missing-value code.
// Shared by quillon-batch and the R package, so that both refuse the same rows for the same
// reasons. Each Read returns the reason for a refusal, or an empty text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/case_types.h"

namespace quillon::batch {

// Lower case (ASCII letters), blanks trimmed and inner runs of blanks made one.
std::string Normalized(std::string_view text);
void NormalizeInto(std::string_view text, std::string& out);
// Blanks and tabs trimmed at both ends.
std::string_view Trimmed(std::string_view text);

class CaseReader {
 public:
  // f, female, m and male, plus these codes (compared normalised).
  CaseReader(const std::vector<std::string>& female_codes,
             const std::vector<std::string>& male_codes);

  std::string ReadGender(std::string_view text, std::optional<Gender>& gender);
  // "16-34", "35-54", "55+" (or the worksheet's "16 - 34 years", ...).
  std::string ReadAgeBand(std::string_view text, std::optional<AgeBand>& band);
  // Years, whole or decimal, a decimal comma accepted; banded by completed years. Under 16, not a
  // number, or missing (empty, NA, N/A, ".") is refused.
  std::string ReadAge(std::string_view text, std::optional<AgeBand>& band);
  std::string ReadAge(double years, std::optional<AgeBand>& band);  // NaN is missing
  // Empty: `fallback`; else 95 or 90.
  std::string ReadLevel(std::string_view text, IntervalLevel fallback,
                        std::optional<IntervalLevel>& level);
  // Read as the worksheet reads it (a comma taken for a point), 5 to 25, then truncated.
  std::string ReadRawScore(std::string_view text, int& score);
  std::string ReadRawScore(double value, int& score);  // NaN is missing

 private:
  std::unordered_map<std::string, Gender> codes_;              // normalised code -> gender
  std::vector<std::pair<std::string, Gender>> exact_codes_;  // the same, for exact matches
  std::string gender_list_;
  std::string scratch_;
};

}  // namespace quillon::batch
