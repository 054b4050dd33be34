// The R face of Quillon's core: the same reading rules as quillon-batch, the same scoring road
// and report as the windows.
#include <Rcpp.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/case_scoring.h"
#include "engine/case_vocabulary.h"
#include "engine/report.h"
#include "study/echo.h"
#include "study/row_scorer.h"
#include "text/text_encoding.h"
#include "engine/case_reader.h"
#include "engine/case_codes.h"
#include "engine/result_cache.h"

namespace {

using quillon::AgeBand;
using quillon::Gender;
using quillon::IntervalLevel;
using quillon::CaseValue;

using quillon::kAgeBandNames;
using quillon::kGenderNames;

// One argument of the R functions as the case reader takes it: numbers stay numbers (a score of
// (0.7 + 0.1) * 30 is 23.999..., truncated to 23, never printed and read back as "24"), texts are
// UTF-8 (the R side converts them), NULL is no such field. A labelled vector of haven arrives as
// list(values, labels, shown): each value with the label it is read by and the one it is shown
// by (a user-missing value is shown by its label, never read by it), or NA where it has none.
class Column {
 public:
  Column(SEXP x, const char* name) : name_(name) {
    if (TYPEOF(x) == VECSXP) {
      const Rcpp::List parts(x);
      if (!parts.containsElementNamed("values") || !parts.containsElementNamed("labels"))
        Rcpp::stop("`%s`: a labelled column comes as list(values, labels)", name);
      values_ = parts["values"];
      labels_ = Rcpp::CharacterVector(static_cast<SEXP>(parts["labels"]));
      shown_ = parts.containsElementNamed("shown") ? Rcpp::CharacterVector(static_cast<SEXP>(parts["shown"]))
                                                   : labels_;
      labelled_ = true;
    } else {
      values_ = x;
    }
    absent_ = Rf_isNull(values_);
    numeric_ = !absent_ && Rf_isNumeric(values_);
    if (numeric_) numbers_ = Rcpp::NumericVector(values_);
    else if (!absent_) texts_ = Rcpp::CharacterVector(values_);
    if (labelled_ && (labels_.size() != size() || shown_.size() != size()))
      Rcpp::stop("`%s` has %d labels for %d values", name, static_cast<int>(labels_.size()),
                 static_cast<int>(size()));
  }
  // Every row must have its value: the R side recycles, so a length other than `n` is a wrong call.
  void CheckLength(R_xlen_t n) const {
    if (!absent_ && size() != n)
      Rcpp::stop("`%s` has length %d; it must have length %d", name_, static_cast<int>(size()),
                 static_cast<int>(n));
  }
  bool IsNa(R_xlen_t i) const {
    if (absent_) return true;
    return numeric_ ? std::isnan(numbers_[i]) : texts_[i] == NA_STRING;
  }
  // A number stays a number; a text is copied into `buffer`, which must outlive the value, as
  // must the column (it holds the label).
  CaseValue At(R_xlen_t i, std::string& buffer) const {
    if (absent_) return {};
    CaseValue value;
    if (numeric_) {
      value = CaseValue::Number(numbers_[i]);
    } else {
      buffer = texts_[i] == NA_STRING ? std::string() : std::string(Rcpp::as<std::string>(texts_[i]));
      value = CaseValue::Text(buffer);
    }
    if (!HasLabel(i)) return value;
    label_ = Rcpp::as<std::string>(labels_[i]);
    return value.WithLabel(label_);
  }
  bool HasLabel(R_xlen_t i) const { return labelled_ && labels_[i] != NA_STRING; }
  // What a refused case shows, by the echo rule: its label where it has one, else the value as
  // read (a number in its shortest form), NA where missing; valid UTF-8 whatever its bytes.
  Rcpp::String Shown(R_xlen_t i, const CaseValue& value) const {
    if (absent_) return Rcpp::String(NA_STRING);
    if (labelled_ && shown_[i] != NA_STRING)
      return Rcpp::String(quillon::SanitizedUtf8(Rcpp::as<std::string>(shown_[i])), CE_UTF8);
    const std::optional<std::string> text = quillon::study::EchoText(value);
    if (!text || (!numeric_ && IsNa(i))) return Rcpp::String(NA_STRING);
    return Rcpp::String(quillon::SanitizedUtf8(*text), CE_UTF8);
  }
  SEXP values() const { return values_; }
  R_xlen_t size() const { return Rf_xlength(values_); }

 private:
  const char* name_;
  SEXP values_ = R_NilValue;
  bool labelled_ = false;
  Rcpp::CharacterVector labels_, shown_;
  bool absent_ = true;
  bool numeric_ = false;
  Rcpp::NumericVector numbers_;
  Rcpp::CharacterVector texts_;
  mutable std::string label_;
};

std::vector<std::string> Codes(SEXP x) {
  return Rf_isNull(x) ? std::vector<std::string>() : Rcpp::as<std::vector<std::string>>(x);
}

quillon::CaseCodes CodesOf(SEXP female, SEXP male, SEXP bands, SEXP na) {
  quillon::CaseCodes codes;
  codes.female = Codes(female);
  codes.male = Codes(male);
  if (TYPEOF(bands) != VECSXP || Rf_xlength(bands) != 3)
    Rcpp::stop("the band codes come as a list of three (16-34, 35-54, 55+)");
  const Rcpp::List band_list(bands);
  for (std::size_t b = 0; b < 3; ++b) codes.band[b] = Codes(band_list[static_cast<R_xlen_t>(b)]);
  // na: codes for every field, and in a list, codes of single fields by name (list(gender = 9)).
  if (TYPEOF(na) == VECSXP) {
    const Rcpp::List parts(na);
    const Rcpp::CharacterVector names = parts.names();
    for (R_xlen_t i = 0; i < parts.size(); ++i) {
      const std::string field = Rf_isNull(names) ? std::string() : Rcpp::as<std::string>(names[i]);
      std::vector<std::string>& into = field.empty() ? codes.na : codes.field_na[field];
      const std::vector<std::string> given = Codes(parts[i]);
      into.insert(into.end(), given.begin(), given.end());
    }
  } else {
    codes.na = Codes(na);
  }
  // The code lists by the names of voks_score()'s arguments.
  static const quillon::CodeListWords kWords = {
      {"`female`", "`male`", "`band_16_34`", "`band_35_54`", "`band_55`", "`na`"},
      [](const std::string& field) { return "`na$" + field + "`"; }};
  if (auto problem = quillon::CheckCodes(codes, kWords)) Rcpp::stop(*problem);
  return codes;
}

// Reasons may quote what was given; whatever its bytes, the message is valid UTF-8.
Rcpp::String Utf8(const std::string& text) {
  return Rcpp::String(quillon::SanitizedUtf8(text), CE_UTF8);
}

}  // namespace

// [[Rcpp::export]]
Rcpp::DataFrame score_cases(SEXP raw_score, SEXP gender, SEXP age_band, SEXP age, SEXP level,
                            SEXP female, SEXP male, SEXP bands, SEXP na) {
  quillon::study::RowScorer scorer(CodesOf(female, male, bands, na));
  const Column raw(raw_score, "raw_score"), genders(gender, "gender"), age_bands(age_band, "age_band"),
      ages(age, "age"), levels(level, "level");
  const R_xlen_t n = genders.size();
  for (const Column* c : {&raw, &age_bands, &ages, &levels}) c->CheckLength(n);

  Rcpp::CharacterVector out_gender(n), out_band(n), out_error(n);
  Rcpp::IntegerVector out_score(n), out_level(n), out_below(n), out_at(n), out_n(n);
  Rcpp::NumericVector out_pr(n), out_lower(n), out_upper(n);
  std::string b1, b2, b3, b4, b5;
  for (R_xlen_t i = 0; i < n; ++i) {
    if (i % 4096 == 0) Rcpp::checkUserInterrupt();
    const quillon::CaseFields f{genders.At(i, b1), age_bands.At(i, b2), ages.At(i, b3), levels.At(i, b4),
                                raw.At(i, b5)};
    const quillon::study::ScoredRow& r = scorer.Score(f, IntervalLevel::k95);
    if (r.gender)
      out_gender[i] = kGenderNames[quillon::Index(*r.gender)];
    else
      out_gender[i] = genders.Shown(i, f.gender);
    if (r.band)
      out_band[i] = kAgeBandNames[quillon::Index(*r.band)];
    else
      out_band[i] = r.band_echo_shows_age ? ages.Shown(i, f.age) : age_bands.Shown(i, f.age_band);
    out_level[i] = r.level ? quillon::Percent(*r.level) : NA_INTEGER;
    if (!r.error.empty()) {
      out_error[i] = Utf8(r.error);
      out_score[i] = out_below[i] = out_at[i] = out_n[i] = NA_INTEGER;
      out_pr[i] = out_lower[i] = out_upper[i] = NA_REAL;
      continue;
    }
    const quillon::ScoredCase& s = *r.result;
    out_error[i] = NA_STRING;
    out_score[i] = r.score;
    out_below[i] = static_cast<int>(s.count_below);
    out_at[i] = static_cast<int>(s.count_at);
    out_n[i] = s.cell_n;
    out_pr[i] = s.pr;
    out_lower[i] = static_cast<double>(s.lower * 100);
    out_upper[i] = static_cast<double>(s.upper * 100);
  }
  return Rcpp::DataFrame::create(
      Rcpp::Named("gender") = out_gender, Rcpp::Named("age_band") = out_band,
      Rcpp::Named("raw_score") = raw.values(), Rcpp::Named("score") = out_score,
      Rcpp::Named("level") = out_level, Rcpp::Named("count_below") = out_below,
      Rcpp::Named("count_at") = out_at, Rcpp::Named("cell_n") = out_n, Rcpp::Named("pr") = out_pr,
      Rcpp::Named("pr_lower") = out_lower, Rcpp::Named("pr_upper") = out_upper,
      Rcpp::Named("error") = out_error, Rcpp::Named("stringsAsFactors") = false);
}

// [[Rcpp::export]]
Rcpp::DataFrame norm_table(bool with95, bool with90) {
  const quillon::NormTableColumns c = quillon::NormTableAsColumns(
      with95 && with90 ? std::nullopt : std::optional(with95 ? IntervalLevel::k95 : IntervalLevel::k90));
  return Rcpp::DataFrame::create(
      Rcpp::Named("gender") = c.gender, Rcpp::Named("age_band") = c.age_band,
      Rcpp::Named("score") = c.score, Rcpp::Named("level") = c.level,
      Rcpp::Named("count_below") = c.count_below, Rcpp::Named("count_at") = c.count_at,
      Rcpp::Named("cell_n") = c.cell_n, Rcpp::Named("pr") = c.pr, Rcpp::Named("pr_lower") = c.pr_lower,
      Rcpp::Named("pr_upper") = c.pr_upper, Rcpp::Named("stringsAsFactors") = false);
}

// [[Rcpp::export]]
Rcpp::CharacterVector case_report(SEXP raw_score, SEXP gender, SEXP age_band, SEXP age, SEXP level,
                                  bool summary, std::vector<std::string> notes, SEXP female,
                                  SEXP male, SEXP bands, SEXP na) {
  quillon::CaseReader reader(CodesOf(female, male, bands, na));
  std::string b1, b2, b3, b4, b5;
  quillon::CaseReading r;
  const Column g(gender, "gender"), band(age_band, "age_band"), a(age, "age"), lv(level, "level"),
      raw(raw_score, "raw_score");
  for (const Column* c : {&g, &band, &a, &lv, &raw}) c->CheckLength(1);
  reader.ReadCase({g.At(0, b1), band.At(0, b2), a.At(0, b3), lv.At(0, b4), raw.At(0, b5)},
                  IntervalLevel::k95, r);
  if (!r.error.empty()) Rcpp::stop(quillon::SanitizedUtf8(r.error));
  quillon::ReportSettings settings;
  settings.summary = summary;
  settings.notes = notes;
  const auto lines = quillon::ComposeReport(
      quillon::MakeReportInputs(quillon::ScoreCase({*r.gender, *r.band}, r.score, *r.level), settings));
  Rcpp::CharacterVector out(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) out[static_cast<R_xlen_t>(i)] = Utf8(lines[i]);
  return out;
}
