// Reading one case's fields as researchers' files hold them, in the one agreed order with its
// refusal reasons: gender codes, age bands or ages in years, interval levels, raw scores with a
// decimal comma, and missing-value codes. Each Read returns the reason for a refusal, or an empty
// text.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/case_codes.h"
#include "engine/case_types.h"

namespace quillon {

// One field of a case as its source holds it.
struct CaseValue {
  enum class Kind { kAbsent, kText, kNumber };
  Kind kind = Kind::kAbsent;  // kAbsent: the source has no such field at all
  std::string_view text;
  double number = 0;          // NaN is missing
  // The value label a statistics file gives the value ("weiblich" for 1). A gender or age band
  // is read by its label first and by its own code when the label is no known code.
  bool labelled = false;
  std::string_view label;

  static CaseValue Text(std::string_view t) { return {Kind::kText, t, 0, false, {}}; }
  static CaseValue Number(double n) { return {Kind::kNumber, {}, n, false, {}}; }
  CaseValue WithLabel(std::string_view l) const {
    CaseValue v = *this;
    v.labelled = true;
    v.label = l;
    return v;
  }
};

struct CaseFields {
  CaseValue gender, age_band, age, level, raw_score;
};

struct CaseReading {
  std::optional<Gender> gender;
  std::optional<AgeBand> band;
  std::optional<IntervalLevel> level;
  int score = 0;
  bool by_band = false;  // the band came from the age band, not from the age
  std::string error;     // empty when the case can be scored
};

class CaseReader {
 public:
  explicit CaseReader(const CaseCodes& codes = {});

  // The one order every front end follows: gender, then the age band (or the age in years where
  // the case has no age band, or a missing one), then the level (`fallback` where none is given),
  // then the raw score. Stops at the first refusal.
  void ReadCase(const CaseFields& fields, IntervalLevel fallback, CaseReading& out);

  // Whether a case's age band comes from its age band field: it has one, and no age beside it or
  // a value that is not missing. Otherwise it comes from the age in years.
  bool BandComesFromAgeBand(const CaseFields& fields) const;

  enum Field { kGenderField, kAgeBandField, kAgeField, kRawScoreField, kFieldCount };
  // Whether a value of `field` is missing: empty, NA, N/A, ".", NaN, or one of the study's codes
  // for every field or for this one.
  bool IsMissing(std::string_view text, Field field) const;
  bool IsMissing(double number, Field field) const;

  std::string ReadGender(std::string_view text, std::optional<Gender>& gender);
  // "16-34", "35-54", "55+" and their usual spellings ("16 - 34", an en dash, "55 +", "55 and
  // above", the worksheet's "16 - 34 years"), plus the study's codes.
  std::string ReadAgeBand(std::string_view text, std::optional<AgeBand>& band);
  // Years, whole or decimal, a decimal comma accepted; banded by completed years. Missing, not a
  // number, under 16 or above 120 is refused.
  std::string ReadAge(std::string_view text, std::optional<AgeBand>& band);
  std::string ReadAge(double years, std::optional<AgeBand>& band);
  // Empty: `fallback`; else 95 or 90.
  std::string ReadLevel(std::string_view text, IntervalLevel fallback,
                        std::optional<IntervalLevel>& level);
  std::string ReadLevel(double percent, std::optional<IntervalLevel>& level);
  // Read as the worksheet reads it (a comma taken for a point), 5 to 25, then truncated.
  std::string ReadRawScore(std::string_view text, int& score);
  std::string ReadRawScore(double value, int& score);

 private:
  std::unordered_map<std::string, Gender> codes_;              // normalised code -> gender
  std::vector<std::pair<std::string, Gender>> exact_codes_;  // the same, for exact matches
  std::unordered_map<std::string, AgeBand> band_codes_;        // normalised code -> band
  std::vector<std::string> na_;                                // trimmed missing-value codes
  std::array<std::vector<std::string>, kFieldCount> field_na_;  // the same, of one field
  std::string gender_list_;
  std::string band_list_;
  std::string scratch_;
};

}  // namespace quillon
