/*
 * Turns the texts or numbers of one case into a gender, an age band, an interval level and a raw
 * score, or into a sentence saying why a value is refused. An empty returned text means success,
 * and only then is the out parameter set, so callers must test the text before they use the value.
 * The constructor gathers the gender codes once, into a map for folded lookups and a flat list for
 * exact ones. Lookups of genders and bands share one scratch buffer, so a CaseReader must not
 * serve two threads at once.
 */
#include "batch/case_reading.h"

#include <algorithm>
#include <cmath>

#include "text/number_format.h"
#include "worksheet/metrics_papers.h"

namespace quillon::batch {
namespace {

// A number as the worksheet reads it, a comma taken for a point as its key filter does.
std::optional<double> ParseWithDecimalComma(std::string_view text) {
  // Every comma becomes a point: "12,5" is handed on as "12.5" and "1,234" as "1.234", so a comma
  // never separates thousands. Texts without one skip the copy.
  if (text.find(',') == std::string_view::npos) return ParseNumber(text);
  std::string s(text);
  std::replace(s.begin(), s.end(), ',', '.');
  return ParseNumber(s);
}

// Empty, NA, N/A or a lone point (any case, blanks around).
bool IsMissing(std::string_view text) {
  // None of the missing codes starts with a digit, so such a text is decided without trimming or
  // copying.
  if (!text.empty() && text.front() >= '0' && text.front() <= '9') return false;  // most scores
  text = Trimmed(text);
  if (text.size() > 3) return false;
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s.empty() || s == "na" || s == "n/a" || s == ".";
}

// The limits are exclusive, which bands fractions by completed years: 34.9 gives k16To34, 35 gives
// k35To54. There is no lower limit here, and a NaN would fail both comparisons and land in the
// oldest band, so callers refuse those first.
AgeBand BandOfYears(double years) {
  return years < 35 ? AgeBand::k16To34 : years < 55 ? AgeBand::k35To54 : AgeBand::k55AndAbove;
}

}  // namespace

// `s` must not be a view into `out`, which is cleared before `s` is read on the slower path. "
// Not \t Known " becomes "not known".
void NormalizeInto(std::string_view s, std::string& out) {
  // Most fields are already plain: lower case, no blanks.
  bool plain = true;
  for (const char c : s)
    if ((c >= 'A' && c <= 'Z') || c == ' ' || c == '\t') {
      plain = false;
      break;
    }
  if (plain) {
    out.assign(s.data(), s.size());
    return;
  }
  out.clear();
  for (char c : s) {
    if (c == ' ' || c == '\t') {
      // A blank is added only after a character that is not one, which drops leading blanks and
      // joins runs; at most one is left at the end for the loop below.
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
}

std::string Normalized(std::string_view s) {
  std::string out;
  NormalizeInto(s, out);
  return out;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

CaseReader::CaseReader(const std::vector<std::string>& female_codes,
                       const std::vector<std::string>& male_codes) {
  for (const char* code : {"f", "female"}) codes_[code] = Gender::kFemale;
  for (const char* code : {"m", "male"}) codes_[code] = Gender::kMale;
  // Given codes overwrite the built-in ones, and the male list comes last: a code in both lists
  // counts as male.
  for (const std::string& code : female_codes) codes_[Normalized(code)] = Gender::kFemale;
  for (const std::string& code : male_codes) codes_[Normalized(code)] = Gender::kMale;
  // Copied only after all codes are in the map, so that both lookups give the same answer.
  for (const auto& [code, g] : codes_) exact_codes_.emplace_back(code, g);
  gender_list_ = "female, male, f, m";
  for (const auto* list : {&female_codes, &male_codes})
    for (const std::string& code : *list) gender_list_ += ", " + code;
}

std::string CaseReader::ReadGender(std::string_view text, std::optional<Gender>& gender) {
  // Most files hold the codes exactly as given: looked up as they stand before any folding.
  for (const auto& [code, g] : exact_codes_)
    if (text == code) {
      gender = g;
      return {};
    }
  NormalizeInto(text, scratch_);
  const auto code = codes_.find(scratch_);
  if (code != codes_.end()) {
    gender = code->second;
    return {};
  }
  return "gender: \"" + std::string(text) + "\" is not one of " + gender_list_;
}

std::string CaseReader::ReadAgeBand(std::string_view text, std::optional<AgeBand>& band) {
  using namespace std::string_view_literals;
  NormalizeInto(text, scratch_);
  const std::string_view s = scratch_;
  if (s == "16-34"sv || s == "16 - 34 years"sv) band = AgeBand::k16To34;
  else if (s == "35-54"sv || s == "35 - 54 years"sv) band = AgeBand::k35To54;
  else if (s == "55+"sv || s == "55 and above"sv) band = AgeBand::k55AndAbove;
  else return "age_band: \"" + std::string(text) + "\" is not one of 16-34, 35-54, 55+";
  return {};
}

std::string CaseReader::ReadAge(std::string_view text, std::optional<AgeBand>& band) {
  const std::string_view age_text = Trimmed(text);
  // Tested before parsing, so that "NA" is reported as missing and not as a bad number.
  if (IsMissing(age_text)) return "age is missing";
  const std::optional<double> age = ParseWithDecimalComma(age_text);
  if (!age) return "age: \"" + std::string(age_text) + "\" is not a number of years";
  if (*age < 16) return "age: " + std::string(age_text) + " is under 16, younger than the norms' samples";
  band = BandOfYears(*age);
  return {};
}

std::string CaseReader::ReadAge(double years, std::optional<AgeBand>& band) {
  if (std::isnan(years)) return "age is missing";
  // Positive infinity would pass the test for 16 below and be banded as the oldest.
  if (!std::isfinite(years)) return "age: " + FormatPicture(years, '.') + " is not a number of years";
  if (years < 16)
    return "age: " + FormatPicture(years, '.') + " is under 16, younger than the norms' samples";
  band = BandOfYears(years);
  return {};
}

std::string CaseReader::ReadLevel(std::string_view text, IntervalLevel fallback,
                                  std::optional<IntervalLevel>& level) {
  // Compared as text, not as a number, so "95.0" is refused.
  const std::string_view t = Trimmed(text);
  if (t.empty()) level = fallback;
  else if (t == "95") level = IntervalLevel::k95;
  else if (t == "90") level = IntervalLevel::k90;
  else return "level: \"" + std::string(text) + "\" is not 95 or 90";
  return {};
}

std::string CaseReader::ReadRawScore(std::string_view text, int& score) {
  const std::string_view raw = Trimmed(text);
  if (IsMissing(raw)) return "raw_score is missing";
  const std::optional<double> value = ParseWithDecimalComma(raw);
  if (!value)
    return "raw_score: \"" + std::string(raw) +
           "\" is not a number (digits with at most one decimal point or comma and a leading "
           "minus)";
  // The range is checked before the cast, because converting a double that does not fit an int is
  // undefined. "12,7" is read as 12.7, passes and gives 12.
  if (!InRawScoreRange(*value))
    return "raw_score: \"" + std::string(raw) + "\" is outside the range 5 to 25";
  score = static_cast<int>(*value);  // truncated toward zero, as Compute does
  return {};
}

std::string CaseReader::ReadRawScore(double value, int& score) {
  if (std::isnan(value)) return "raw_score is missing";
  if (!InRawScoreRange(value))
    return "raw_score: " + FormatPicture(value, '.') + " is outside the range 5 to 25";
  score = static_cast<int>(value);  // truncated toward zero, as Compute does
  return {};
}

}  // namespace quillon::batch
