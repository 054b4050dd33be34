/*
 * Turns the fields of one case, each given as text or as a number, into a gender, an age band, an
 * interval level and a whole score, or into a message saying what is wrong. The constructor builds
 * the lookup tables from the built-in codes and the study's own. ReadCase then reads gender, band,
 * level and score in that order and stops at the first error. Each Read method returns an empty
 * string on success and writes its result only then.
 */
#include "engine/case_reader.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/case_vocabulary.h"
#include "engine/norm_tables.h"
#include "text/number_format.h"
#include "text/number_reading.h"
#include "text/one_line.h"
#include "engine/case_codes.h"

namespace quillon {
namespace {

// A number as the worksheet reads it, a comma taken for a point as its key filter does.
std::optional<double> ParseWithDecimalComma(std::string_view text) {
  if (text.find(',') == std::string_view::npos) return ParseNumber(text);
  std::string s(text);
  // "12,5" becomes 12.5, and "1,234" becomes 1.234: a comma is never a thousands separator.
  std::replace(s.begin(), s.end(), ',', '.');
  return ParseNumber(s);
}

// Empty, NA, N/A or a lone point (any case, blanks around).
bool IsBuiltInMissing(std::string_view text) {
  text = Trimmed(text);
  // The longest spelling below, "n/a", has three characters, so longer texts leave before the copy
  // is made.
  if (text.size() > 3) return false;
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s.empty() || s == "na" || s == "n/a" || s == ".";
}

// An age band as people write it, made comparable: any dash (hyphen, en dash, em dash, minus
// sign) a hyphen, and no blanks around it or before a plus ("16 – 34" and "55 +" are "16-34" and
// "55+"). `normalized` is already lower case with single blanks.
std::string BandSpelling(std::string_view normalized) {
  std::string dashes;
  for (std::size_t i = 0; i < normalized.size();) {
    const std::string_view rest = normalized.substr(i);
    // Each of these dashes takes three bytes in UTF-8, hence the step of 3.
    if (rest.rfind("\xE2\x80\x93", 0) == 0 || rest.rfind("\xE2\x80\x94", 0) == 0 ||
        rest.rfind("\xE2\x88\x92", 0) == 0) {
      dashes += '-';
      i += 3;
    } else {
      dashes += normalized[i++];
    }
  }
  std::string out;
  for (std::size_t i = 0; i < dashes.size(); ++i) {
    const bool before_sign = i + 1 < dashes.size() && (dashes[i + 1] == '-' || dashes[i + 1] == '+');
    // In "16 - 34" the first blank goes because a hyphen follows it and the second because a
    // hyphen precedes it. Other blanks stay, so "55 and above" is unchanged.
    if (dashes[i] == ' ' && (before_sign || (!out.empty() && out.back() == '-'))) continue;
    out += dashes[i];
  }
  return out;
}


// Lower ends are inclusive: 34.9 falls in the first band and 35 in the second. Callers must refuse
// NaN and ages under 16 first, because this function would still give them a band.
AgeBand BandOfYears(double years) {
  return years < 35 ? AgeBand::k16To34 : years < 55 ? AgeBand::k35To54 : AgeBand::k55AndAbove;
}

}  // namespace

CaseReader::CaseReader(const CaseCodes& codes) {
  for (const char* code : {"f", "female"}) codes_[code] = Gender::kFemale;
  for (const char* code : {"m", "male"}) codes_[code] = Gender::kMale;
  // Assigned after the built-in codes, so a study's code that folds to the same key wins.
  for (const std::string& code : codes.female) codes_[Normalized(code)] = Gender::kFemale;
  for (const std::string& code : codes.male) codes_[Normalized(code)] = Gender::kMale;
  // The keys are already folded, so the plain comparison in ReadGender finds a text that needs no
  // folding.
  for (const auto& [code, g] : codes_) exact_codes_.emplace_back(code, g);
  gender_list_ = "female, male, f, m";
  for (const auto* list : {&codes.female, &codes.male})
    for (const std::string& code : *list) gender_list_ += ", " + Quoted(code);
  band_list_ = "16-34, 35-54, 55+";
  for (int b = 0; b < 3; ++b)
    for (const std::string& code : codes.band[static_cast<std::size_t>(b)]) {
      band_codes_[Normalized(code)] = *AgeBandFromIndex(b);
      band_list_ += ", " + Quoted(code);
    }
  // Missing codes are trimmed but not folded, unlike the gender and band codes, so their case
  // counts: "X" does not cover "x".
  for (const std::string& code : codes.na) na_.emplace_back(Trimmed(code));
  for (int f = 0; f < kFieldCount; ++f) {
    // The position in kMissingCodeFields is also the index that IsMissing uses through Field, so
    // the two orders have to agree.
    const auto own = codes.field_na.find(kMissingCodeFields[f]);
    if (own != codes.field_na.end())
      for (const std::string& code : own->second) field_na_[f].emplace_back(Trimmed(code));
  }
}

bool CaseReader::IsMissing(std::string_view text, Field field) const {
  const std::vector<std::string>& own = field_na_[field];
  // Most fields are scores or codes that start with a digit and are no missing-value code.
  if (na_.empty() && own.empty() && !text.empty() && text.front() >= '0' && text.front() <= '9')
    return false;
  // The study's codes, general and for this field, are compared exactly with the trimmed text; the
  // built-in spellings are tried last.
  const std::string_view t = Trimmed(text);
  for (const auto* codes : {&na_, &own})
    for (const std::string& code : *codes)
      if (t == code) return true;
  return IsBuiltInMissing(t);
}

bool CaseReader::IsMissing(double number, Field field) const {
  // NaN stands for a missing number whatever the codes are.
  if (std::isnan(number)) return true;
  if (na_.empty() && field_na_[field].empty()) return false;
  // The number is written out with a point and compared as text, so a code "99" also matches the
  // number 99.
  return IsMissing(FormatPicture(number, '.'), field);
}

bool CaseReader::BandComesFromAgeBand(const CaseFields& f) const {
  // The band field wins over the age when both are present, unless its value is missing; then the
  // age decides. With no age field the band field is used even if missing, so that the message
  // names it.
  if (f.age_band.kind == CaseValue::Kind::kAbsent) return false;
  if (f.age.kind == CaseValue::Kind::kAbsent) return true;
  return f.age_band.kind == CaseValue::Kind::kNumber ? !IsMissing(f.age_band.number, kAgeBandField)
                                                     : !IsMissing(f.age_band.text, kAgeBandField);
}

void CaseReader::ReadCase(const CaseFields& f, IntervalLevel fallback, CaseReading& out) {
  // Clears the previous case, so nothing of it survives an early return below.
  out = CaseReading();
  using Kind = CaseValue::Kind;
  // One buffer backs the view of whichever number was converted last, so a view from text_of holds
  // only until the next number is converted.
  std::string number_text;
  const auto text_of = [&number_text](const CaseValue& v) -> std::string_view {
    if (v.kind != Kind::kNumber) return v.text;
    // A NaN becomes empty text, which the readers then report as missing.
    number_text = std::isnan(v.number) ? std::string() : FormatPicture(v.number, '.');
    return number_text;
  };
  // A label is what the researcher sees and names in --female; the code behind it still counts
  // when the label is none of the known codes. Neither reading: the label's reason stands.
  const auto through_label = [](const CaseValue& v, std::string_view code, auto read) {
    if (!v.labelled) return read(code);
    std::string error = read(v.label);
    // With the label "Frau" unknown and the code "f" behind it, the second read succeeds, sets the
    // result and clears the error. When the label itself is readable, the code is not consulted.
    if (!error.empty() && read(code).empty()) error.clear();
    return error;
  };
  out.error = through_label(f.gender, text_of(f.gender),
                            [&](std::string_view t) { return ReadGender(t, out.gender); });
  if (!out.error.empty()) return;

  const bool has_age = f.age.kind != Kind::kAbsent;
  // Copied out of the shared buffer, so it stays valid if another number is converted.
  const std::string band_text(text_of(f.age_band));
  out.by_band = BandComesFromAgeBand(f);
  if (out.by_band || !has_age)
    out.error = through_label(f.age_band, band_text,
                              [&](std::string_view t) { return ReadAgeBand(t, out.band); });
  else if (f.age.kind == Kind::kNumber)
    out.error = ReadAge(f.age.number, out.band);
  else
    out.error = ReadAge(f.age.text, out.band);
  if (!out.error.empty()) return;

  if (f.level.kind == Kind::kNumber)
    out.error = ReadLevel(f.level.number, out.level);
  else
    out.error = ReadLevel(f.level.text, fallback, out.level);
  if (!out.error.empty()) return;

  if (f.raw_score.kind == Kind::kNumber)
    out.error = ReadRawScore(f.raw_score.number, out.score);
  else
    out.error = ReadRawScore(f.raw_score.text, out.score);
}

std::string CaseReader::ReadGender(std::string_view text, std::optional<Gender>& gender) {
  // Most files hold the codes exactly as given: looked up as they stand before any folding.
  for (const auto& [code, g] : exact_codes_)
    if (text == code) {
      gender = g;
      return {};
    }
  // Folds case and blanks into the reused buffer before the second lookup.
  NormalizeInto(text, scratch_);
  const auto code = codes_.find(scratch_);
  if (code != codes_.end()) {
    gender = code->second;
    return {};
  }
  // Tested after the codes, so a study that lists "na" as a gender code gets that gender and not a
  // missing value.
  if (IsMissing(text, kGenderField)) return "gender is missing";
  return "gender: \"" + Quoted(Trimmed(text)) + "\" is not one of " + gender_list_;
}

// The order decides. A study's band codes come before the missing test and the built-in spellings
// and may even redefine "16-34", which is why the quick comparison runs only when there are none.
std::string CaseReader::ReadAgeBand(std::string_view text, std::optional<AgeBand>& band) {
  using namespace std::string_view_literals;
  // Most files hold the bands exactly as written out: looked up as they stand before any folding.
  if (band_codes_.empty())
    for (int b = 0; b < kAgeBandCount; ++b)
      if (text == kAgeBandNames[b]) {
        band = *AgeBandFromIndex(b);
        return {};
      }
  NormalizeInto(text, scratch_);
  if (const auto code = band_codes_.find(scratch_); code != band_codes_.end()) {
    band = code->second;
    return {};
  }
  if (IsMissing(text, kAgeBandField)) return "age_band is missing";
  // scratch_ still holds the folded text, as IsMissing leaves it alone.
  std::string s = BandSpelling(scratch_);
  // "16 – 34 years" arrives here as "16-34 years" and is cut to "16-34".
  if (s.size() > 6 && s.compare(s.size() - 6, 6, " years") == 0) s.resize(s.size() - 6);
  if (s == "16-34"sv) band = AgeBand::k16To34;
  else if (s == "35-54"sv) band = AgeBand::k35To54;
  else if (s == "55+"sv || s == "55 and above"sv) band = AgeBand::k55AndAbove;
  else return "age_band: \"" + Quoted(Trimmed(text)) + "\" is not one of " + band_list_;
  return {};
}

std::string CaseReader::ReadAge(std::string_view text, std::optional<AgeBand>& band) {
  const std::string_view age_text = Trimmed(text);
  // Empty text counts as missing, so the parser below is never given an empty string.
  if (IsMissing(age_text, kAgeField)) return "age is missing";
  const std::optional<double> age = ParseWithDecimalComma(age_text);
  if (!age) return "age: \"" + Quoted(age_text) + "\" is not a number of years";
  if (*age < kMinAgeYears)
    return "age: " + Quoted(age_text) + " is under 16, younger than the norms' samples";
  if (*age > kMaxAgeYears) return "age: " + Quoted(age_text) + " is not a plausible age in years";
  // Fractions of a year are kept: 54.5 still belongs to 35-54.
  band = BandOfYears(*age);
  return {};
}

std::string CaseReader::ReadAge(double years, std::optional<AgeBand>& band) {
  if (IsMissing(years, kAgeField)) return "age is missing";
  // NaN has already been reported as missing, so this catches the infinities before the range
  // messages.
  if (!std::isfinite(years)) return "age: " + FormatPicture(years, '.') + " is not a number of years";
  if (years < kMinAgeYears)
    return "age: " + FormatPicture(years, '.') + " is under 16, younger than the norms' samples";
  if (years > kMaxAgeYears) return "age: " + FormatPicture(years, '.') + " is not a plausible age in years";
  band = BandOfYears(years);
  return {};
}

std::string CaseReader::ReadLevel(std::string_view text, IntervalLevel fallback,
                                  std::optional<IntervalLevel>& level) {
  const std::string_view t = Trimmed(text);
  // A blank level takes the caller's fallback. Other text has to match to the character, so "95.0"
  // is refused although the number 95.0 is accepted.
  if (t.empty()) level = fallback;
  else if (t == "95") level = IntervalLevel::k95;
  else if (t == "90") level = IntervalLevel::k90;
  else return "level: \"" + Quoted(t) + "\" is not 95 or 90";
  return {};
}

std::string CaseReader::ReadLevel(double percent, std::optional<IntervalLevel>& level) {
  // NaN equals neither level and is shown as NA in the message; the fallback is for blank text.
  if (percent == 95) level = IntervalLevel::k95;
  else if (percent == 90) level = IntervalLevel::k90;
  else return "level: " + (std::isnan(percent) ? std::string("NA") : FormatPicture(percent, '.')) +
              " is not 95 or 90";
  return {};
}

std::string CaseReader::ReadRawScore(std::string_view text, int& score) {
  const std::string_view raw = Trimmed(text);
  if (IsMissing(raw, kRawScoreField)) return "raw_score is missing";
  const std::optional<double> value = ParseWithDecimalComma(raw);
  if (!value)
    return "raw_score: \"" + Quoted(raw) +
           "\" is not a number (digits with at most one decimal point or comma and a leading "
           "minus)";
  // The range is tested on the value before truncation, so 25.5 is refused instead of passing as
  // 25, while 24.9 passes and becomes 24.
  if (!InRawScoreRange(*value))
    return "raw_score: \"" + Quoted(raw) + "\" is outside the range 5 to 25";
  score = static_cast<int>(*value);  // truncated toward zero, as Compute does
  return {};
}

std::string CaseReader::ReadRawScore(double value, int& score) {
  if (IsMissing(value, kRawScoreField)) return "raw_score is missing";
  // Infinities fail this test too, so the conversion to int below gets a value that fits.
  if (!InRawScoreRange(value))
    return "raw_score: " + FormatPicture(value, '.') + " is outside the range 5 to 25";
  score = static_cast<int>(value);  // truncated toward zero, as Compute does
  return {};
}

}  // namespace quillon
