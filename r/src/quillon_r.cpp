// The R face of Quillon's core: the same reading rules as quillon-batch, the same scoring road
// and report as the windows.
#include <Rcpp.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "batch/case_reading.h"
#include "engine/case_scoring.h"
#include "engine/report.h"

namespace {

using quillon::AgeBand;
using quillon::Gender;
using quillon::IntervalLevel;

const char* const kGenderNames[2] = {"female", "male"};
const char* const kAgeBandNames[3] = {"16-34", "35-54", "55+"};

std::string Text(const Rcpp::CharacterVector& v, R_xlen_t i) {
  return v[i] == NA_STRING ? std::string() : std::string(Rcpp::as<std::string>(v[i]));
}

}  // namespace

// [[Rcpp::export]]
Rcpp::DataFrame score_cases(SEXP raw_score, Rcpp::CharacterVector gender, SEXP age_band, SEXP age,
                            Rcpp::NumericVector level) {
  const R_xlen_t n = gender.size();
  quillon::batch::CaseReader reader({}, {});
  const bool numeric_raw = Rf_isNumeric(raw_score);
  const Rcpp::NumericVector raw_num = numeric_raw ? Rcpp::NumericVector(raw_score) : Rcpp::NumericVector();
  const Rcpp::CharacterVector raw_chr = numeric_raw ? Rcpp::CharacterVector() : Rcpp::CharacterVector(raw_score);
  const bool has_band = !Rf_isNull(age_band);
  const bool has_age = !Rf_isNull(age);
  const Rcpp::CharacterVector bands = has_band ? Rcpp::CharacterVector(age_band) : Rcpp::CharacterVector();
  const bool numeric_age = has_age && Rf_isNumeric(age);
  const Rcpp::NumericVector age_num = numeric_age ? Rcpp::NumericVector(age) : Rcpp::NumericVector();
  const Rcpp::CharacterVector age_chr =
      has_age && !numeric_age ? Rcpp::CharacterVector(age) : Rcpp::CharacterVector();

  Rcpp::CharacterVector out_gender(n), out_band(n), out_error(n);
  Rcpp::IntegerVector out_score(n), out_level(n), out_below(n), out_at(n), out_n(n);
  Rcpp::NumericVector out_pr(n), out_lower(n), out_upper(n);
  // Only 252 results exist: each is computed once per call.
  std::vector<std::optional<quillon::ScoredCase>> cache(2 * 3 * 21 * 2);
  for (R_xlen_t i = 0; i < n; ++i) {
    if (i % 4096 == 0) Rcpp::checkUserInterrupt();
    std::optional<Gender> g;
    std::optional<AgeBand> band;
    std::optional<IntervalLevel> lv;
    int score = 0;
    const std::string gender_text = Text(gender, i);
    std::string error = reader.ReadGender(gender_text, g);
    // The age band when the case has one; the age in years otherwise.
    const bool by_band =
        has_band && (!has_age || !quillon::batch::Trimmed(Text(bands, i)).empty());
    if (error.empty())
      error = by_band       ? reader.ReadAgeBand(Text(bands, i), band)
              : numeric_age ? reader.ReadAge(age_num[i], band)
                            : reader.ReadAge(Text(age_chr, i), band);
    if (error.empty()) {
      if (std::isnan(level[i]) || (level[i] != 95 && level[i] != 90))
        error = "level: " + std::string(std::isnan(level[i]) ? "NA" : std::to_string(level[i])) +
                " is not 95 or 90";
      else
        lv = level[i] == 90 ? IntervalLevel::k90 : IntervalLevel::k95;
    }
    if (error.empty())
      error = numeric_raw ? reader.ReadRawScore(raw_num[i], score)
                          : reader.ReadRawScore(Text(raw_chr, i), score);
    out_gender[i] = g ? Rcpp::String(kGenderNames[quillon::Index(*g)]) : Rcpp::String(gender[i]);
    if (band)
      out_band[i] = kAgeBandNames[quillon::Index(*band)];
    else
      out_band[i] = by_band ? Rcpp::String(bands[i]) : Rcpp::String(NA_STRING);
    out_level[i] = lv ? quillon::Percent(*lv) : NA_INTEGER;
    if (!error.empty()) {
      out_error[i] = error;
      out_score[i] = out_below[i] = out_at[i] = out_n[i] = NA_INTEGER;
      out_pr[i] = out_lower[i] = out_upper[i] = NA_REAL;
      continue;
    }
    auto& slot = cache[((quillon::Index(*g) * 3 + quillon::Index(*band)) * 21 + (score - 5)) * 2 +
                       quillon::Index(*lv)];
    if (!slot) slot = quillon::ScoreCase({*g, *band}, score, *lv);
    const quillon::ScoredCase& s = *slot;
    out_error[i] = NA_STRING;
    out_score[i] = score;
    out_below[i] = static_cast<int>(s.count_below);
    out_at[i] = static_cast<int>(s.count_at);
    out_n[i] = s.cell_n;
    out_pr[i] = s.pr;
    out_lower[i] = static_cast<double>(s.lower * 100);
    out_upper[i] = static_cast<double>(s.upper * 100);
  }
  return Rcpp::DataFrame::create(
      Rcpp::Named("gender") = out_gender, Rcpp::Named("age_band") = out_band,
      Rcpp::Named("raw_score") = raw_score, Rcpp::Named("score") = out_score,
      Rcpp::Named("level") = out_level, Rcpp::Named("count_below") = out_below,
      Rcpp::Named("count_at") = out_at, Rcpp::Named("cell_n") = out_n, Rcpp::Named("pr") = out_pr,
      Rcpp::Named("pr_lower") = out_lower, Rcpp::Named("pr_upper") = out_upper,
      Rcpp::Named("error") = out_error, Rcpp::Named("stringsAsFactors") = false);
}

// [[Rcpp::export]]
Rcpp::DataFrame norm_table(bool with95, bool with90) {
  std::vector<std::string> genders, bands;
  std::vector<int> scores, levels, below, at, cell_n;
  std::vector<double> pr, lower, upper;
  for (int g = 0; g < 2; ++g)
    for (int a = 0; a < 3; ++a)
      for (int s = 5; s <= 25; ++s)
        for (IntervalLevel lv : {IntervalLevel::k95, IntervalLevel::k90}) {
          if ((lv == IntervalLevel::k95 && !with95) || (lv == IntervalLevel::k90 && !with90)) continue;
          const quillon::ScoredCase c =
              quillon::ScoreCase({*quillon::GenderFromIndex(g), *quillon::AgeBandFromIndex(a)}, s, lv);
          genders.push_back(kGenderNames[g]);
          bands.push_back(kAgeBandNames[a]);
          scores.push_back(s);
          levels.push_back(quillon::Percent(lv));
          below.push_back(static_cast<int>(c.count_below));
          at.push_back(static_cast<int>(c.count_at));
          cell_n.push_back(c.cell_n);
          pr.push_back(c.pr);
          lower.push_back(static_cast<double>(c.lower * 100));
          upper.push_back(static_cast<double>(c.upper * 100));
        }
  return Rcpp::DataFrame::create(
      Rcpp::Named("gender") = genders, Rcpp::Named("age_band") = bands,
      Rcpp::Named("score") = scores, Rcpp::Named("level") = levels,
      Rcpp::Named("count_below") = below, Rcpp::Named("count_at") = at,
      Rcpp::Named("cell_n") = cell_n, Rcpp::Named("pr") = pr, Rcpp::Named("pr_lower") = lower,
      Rcpp::Named("pr_upper") = upper, Rcpp::Named("stringsAsFactors") = false);
}

// [[Rcpp::export]]
Rcpp::CharacterVector case_report(std::string raw_score, std::string gender, std::string age_band,
                                  double level, bool summary, std::vector<std::string> notes) {
  quillon::batch::CaseReader reader({}, {});
  std::optional<Gender> g;
  std::optional<AgeBand> band;
  int score = 0;
  std::string error = reader.ReadGender(gender, g);
  if (error.empty()) error = reader.ReadAgeBand(age_band, band);
  if (error.empty() && level != 95 && level != 90) error = "level: must be 95 or 90";
  if (error.empty()) error = reader.ReadRawScore(raw_score, score);
  if (!error.empty()) Rcpp::stop(error);
  quillon::ReportSettings settings;
  settings.summary = summary;
  settings.notes = notes;
  const auto lines = quillon::ComposeReport(quillon::MakeReportInputs(
      quillon::ScoreCase({*g, *band}, score, level == 90 ? IntervalLevel::k90 : IntervalLevel::k95),
      settings));
  return Rcpp::wrap(lines);
}
