// The case vocabulary every front end speaks (the batch tool, the R package and those to come):
// the names of the output fields, the gender and age-band texts and codes, reading one case's
// fields in the one agreed order with its refusal reasons, the result cache, the thousands
// grouping and the cell titles. The reading rules take the fields as researchers' files hold
// them: gender codes, age bands or ages in years, interval levels, raw scores with a decimal
// comma, and missing-value codes. Each Read returns the reason for a refusal, or an empty text.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/case_scoring.h"
#include "engine/case_types.h"

namespace quillon {

// The texts a result is written with: "female"/"male", "16-34"/"35-54"/"55+" (by Index()).
inline constexpr const char* kGenderNames[2] = {"female", "male"};
inline constexpr const char* kAgeBandNames[3] = {"16-34", "35-54", "55+"};

// The norm table's columns.
inline constexpr const char* kTableFields[10] = {"gender",   "age_band", "score", "level",
                                                 "count_below", "count_at", "cell_n", "pr",
                                                 "pr_lower", "pr_upper"};

// "12,345": the grouping that counts and N are shown with.
std::string WithThousands(long long n);

// "Females aged 16 to 34", "Males aged 55 and above".
std::string CellTitle(Cell cell);

// The 252 results (six cells, 21 scores, two levels), each at its own place 0 to 251.
inline constexpr std::size_t kResultCount = kGenderCount * kAgeBandCount * 21 * 2;
inline std::size_t ResultIndex(Cell cell, int score, IntervalLevel level) {
  return ((static_cast<std::size_t>(Index(cell.gender)) * kAgeBandCount + Index(cell.age_band)) * 21 +
          static_cast<std::size_t>(score - kMinRawScore)) * 2 + Index(level);
}

// The result of a cell, score and level: only 252 exist, so each is computed once per process.
// Score 5 to 25.
const ScoredCase& CachedScore(Cell cell, int score, IntervalLevel level);

// One row of the norm table: a cell, a raw score, a level and its result.
struct NormTableRow {
  Cell cell;
  int score;
  IntervalLevel level;
  const ScoredCase* result;
};

// The norm table's rows in their one order (female before male, the bands in order, score 5 to
// 25, 95% before 90%): all 252, or the 126 of `only`.
std::vector<NormTableRow> NormTableRows(std::optional<IntervalLevel> only = std::nullopt);

// The same rows as columns, named by kTableFields, the percentages as doubles: what a data frame
// of R or Python is made from.
struct NormTableColumns {
  std::vector<std::string> gender, age_band;
  std::vector<int> score, level, count_below, count_at, cell_n;
  std::vector<double> pr, pr_lower, pr_upper;
};
NormTableColumns NormTableAsColumns(std::optional<IntervalLevel> only = std::nullopt);

// Lower case (ASCII letters), blanks trimmed and inner runs of blanks made one.
std::string Normalized(std::string_view text);
void NormalizeInto(std::string_view text, std::string& out);
// Blanks and tabs trimmed at both ends.
std::string_view Trimmed(std::string_view text);

// The ages the norms can stand for: from 16 (the youngest sampled) to 120 years; anything above
// is a missing-value code such as 999 or a typing error, never a person.
inline constexpr double kMinAgeYears = 16;
inline constexpr double kMaxAgeYears = 120;

// The codes a study uses besides the built-in ones.
struct CaseCodes {
  std::vector<std::string> female;               // besides f and female
  std::vector<std::string> male;                 // besides m and male
  std::array<std::vector<std::string>, 3> band;  // for 16-34, 35-54 and 55+, besides their spellings
  std::vector<std::string> na;                   // values that mean missing, in any field
  // Values that mean missing in one field alone, by the field's name (gender, age_band, age,
  // raw_score): 9 may be "no answer" for the gender and a valid raw score.
  std::map<std::string, std::vector<std::string>> field_na;
};

// The fields that take missing-value codes of their own.
inline constexpr const char* kMissingCodeFields[] = {"gender", "age_band", "age", "raw_score"};

// What a front end calls the lists of codes in its messages, in its own words: "--female" on the
// command line, "`female`" in Python and R, the form's "Female codes" in the page.
struct CodeListWords {
  const char* lists[6];  // the female, male, 16-34, 35-54 and 55+ codes, the missing codes
  std::string (*field_na)(const std::string& field);  // a single field's missing codes
};
extern const CodeListWords kCommandLineWords;  // --female, ..., --na, --na gender=

// A usage problem among the codes (an empty code, one code for two meanings), or nothing.
std::optional<std::string> CheckCodes(const CaseCodes& codes,
                                      const CodeListWords& words = kCommandLineWords);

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
