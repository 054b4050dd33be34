// The R face of Quillon's study library: R's vectors in, the C interface's table run between, a
// data frame out. Every rule (reading, echoes, reasons, words) is the run's.
#include <Rcpp.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "study/quillon_study.h"

namespace {

struct RunDeleter {
  void operator()(QuillonRun* run) const { quillon_run_free(run); }
};
using Run = std::unique_ptr<QuillonRun, RunDeleter>;

// One argument of the R functions as the run takes it: numbers stay numbers (a score of
// (0.7 + 0.1) * 30 is 23.999..., truncated to 23, never printed and read back as "24"), texts are
// UTF-8 (the R side converts them), NA is missing, NULL is no such field. A labelled vector of
// haven arrives as list(values, labels, shown): each value with the label it is read by and the
// one it is shown by (a user-missing value is shown by its label, never read by it), or NA where
// it has none.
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
    if (numeric_) {
      numbers_ = Rcpp::NumericVector(values_);
      number_at_ = REAL(numbers_);
    } else if (!absent_) {
      texts_ = Rcpp::CharacterVector(values_);
      text_at_ = STRING_PTR_RO(texts_);
    }
    if (labelled_ && (labels_.size() != size() || shown_.size() != size()))
      Rcpp::stop("`%s` has %d labels for %d values", name, static_cast<int>(labels_.size()),
                 static_cast<int>(size()));
  }
  // Every row must have its value, or one value stands for all (a study's one level): the R
  // side recycles the others, so another length is a wrong call.
  void CheckLength(R_xlen_t n) {
    if (!absent_ && size() != n && size() != 1)
      Rcpp::stop("`%s` has length %d; it must have length %d", name_, static_cast<int>(size()),
                 static_cast<int>(n));
    step_ = !absent_ && size() == 1 ? 0 : 1;
  }
  // The value of row i; its texts live as long as the column.
  QuillonValue At(R_xlen_t i) const {
    QuillonValue value{};
    if (absent_) return value;
    i *= step_;
    if (numeric_) {
      value.kind = QUILLON_NUMBER;
      value.number = numbers_[i];
    } else if (const SEXP text = texts_[i]; text == NA_STRING) {
      value.kind = QUILLON_NUMBER;
      value.number = std::nan("");
    } else {
      value.kind = QUILLON_TEXT;
      value.text = CHAR(text);
      value.text_size = static_cast<std::size_t>(Rf_length(text));
    }
    if (!labelled_) return value;
    if (const SEXP label = labels_[i]; label != NA_STRING) {
      value.label = CHAR(label);
      value.label_size = static_cast<std::size_t>(Rf_length(label));
    }
    if (const SEXP shown = shown_[i]; shown != NA_STRING) {
      value.shown = CHAR(shown);
      value.shown_size = static_cast<std::size_t>(Rf_length(shown));
    }
    return value;
  }
  bool absent() const { return absent_; }
  bool numeric() const { return numeric_; }
  bool labelled() const { return labelled_; }
  // Row i's value as the key of the cases scored once: its number's bits, or its string.
  std::uint64_t KeyAt(R_xlen_t i) const {
    if (absent_) return 0;
    i *= step_;
    if (numeric_) {
      std::uint64_t bits;
      std::memcpy(&bits, number_at_ + i, sizeof bits);
      return bits;
    }
    return reinterpret_cast<std::uintptr_t>(text_at_[i]);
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
  const double* number_at_ = nullptr;  // the columns' own memory, read row by row
  const SEXP* text_at_ = nullptr;
  R_xlen_t step_ = 1;  // 0 where one value stands for every row
};

// An echo as R's string, made from its bytes with no copy between.
SEXP Text(const QuillonEcho& e) {
  if (e.missing) return NA_STRING;
  return Rf_mkCharLenCE(e.text, static_cast<int>(e.size), CE_UTF8);
}

// The echoes of a column whose few texts come back row after row (a gender's or age band's
// name): the last ones made are given again without R looking them up anew. Each is held by the
// result's column it was put into.
class FewTexts {
 public:
  SEXP Of(const QuillonEcho& e) {
    if (e.missing) return NA_STRING;
    const std::string_view text(e.text, e.size);
    for (const Entry& k : kept_)
      if (k.string != nullptr && k.text == text) return k.string;
    const SEXP made = Text(e);
    kept_[next_] = {std::string(text), made};
    next_ = (next_ + 1) % kept_.size();
    return made;
  }

 private:
  struct Entry {
    std::string text;
    SEXP string = nullptr;
  };
  std::array<Entry, 8> kept_;
  std::size_t next_ = 0;
};

// The rows already scored, by what their fields hold: a case's result depends on its fields
// alone, and a study's columns hold few distinct values (a few genders, bands, ages and 21
// scores), so a repeated case is scored once. A field's value is its column's number, or its
// text as R's one string of it (R keeps each text once, so the same text is the same string).
class ScoredCases {
 public:
  struct Key {
    std::uint64_t v[5];
    bool operator==(const Key& o) const { return std::memcmp(v, o.v, sizeof v) == 0; }
  };
  struct Scored {
    int refused, level, score, below, at, n;
    double pr, lower, upper;
    SEXP gender, band, raw, error;  // held by the result's columns they were put into
  };
  // The entry of `key`, and whether it was there already.
  Scored& Find(const Key& key, bool& found) {
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    std::size_t at = Hash(key) & (slots_.size() - 1);
    while (slots_[at] != 0) {
      const std::size_t e = slots_[at] - 1;
      if (keys_[e] == key) {
        found = true;
        return scored_[e];
      }
      at = (at + 1) & (slots_.size() - 1);
    }
    found = false;
    keys_.push_back(key);
    scored_.emplace_back();
    slots_[at] = ++used_;
    return scored_.back();
  }

 private:
  static std::size_t Hash(const Key& k) {
    std::uint64_t h = 0x9e3779b97f4a7c15ull;
    for (std::uint64_t x : k.v) h = (h ^ x) * 0xff51afd7ed558ccdull, h ^= h >> 33;
    return static_cast<std::size_t>(h);
  }
  void Grow() {
    std::vector<std::uint32_t> slots(std::max<std::size_t>(64, slots_.size() * 2), 0);
    for (std::size_t e = 0; e < keys_.size(); ++e) {
      std::size_t at = Hash(keys_[e]) & (slots.size() - 1);
      while (slots[at] != 0) at = (at + 1) & (slots.size() - 1);
      slots[at] = static_cast<std::uint32_t>(e + 1);
    }
    slots_.swap(slots);
  }
  std::vector<std::uint32_t> slots_;
  std::vector<Key> keys_;
  std::vector<Scored> scored_;
  std::size_t used_ = 0;
};

void GiveCodes(QuillonRun* run, const char* list, const char* field, SEXP x) {
  if (Rf_isNull(x)) return;
  const std::vector<std::string> codes = Rcpp::as<std::vector<std::string>>(x);
  std::vector<const char*> texts;
  for (const std::string& c : codes) texts.push_back(c.c_str());
  quillon_run_codes(run, list, field, texts.data(), texts.size());
}

// A run in voks_score()'s words with the study's codes and the table's other options (a named
// character vector, option name = value); a problem among them stops the call.
Run MakeRun(SEXP female, SEXP male, SEXP bands, SEXP na, SEXP options = R_NilValue) {
  Run run(quillon_run_new(QUILLON_WORDS_R));
  if (!Rf_isNull(options) && Rf_xlength(options) > 0) {
    const Rcpp::CharacterVector given(options);
    const SEXP names = Rf_getAttrib(options, R_NamesSymbol);
    if (Rf_isNull(names)) Rcpp::stop("the options come as a named character vector");
    for (R_xlen_t i = 0; i < given.size(); ++i)
      if (quillon_run_option(run.get(), CHAR(STRING_ELT(names, i)), CHAR(STRING_ELT(options, i))) != 0)
        Rcpp::stop(quillon_run_problem(run.get()));
  }
  GiveCodes(run.get(), "female", nullptr, female);
  GiveCodes(run.get(), "male", nullptr, male);
  if (TYPEOF(bands) != VECSXP || Rf_xlength(bands) != 3)
    Rcpp::stop("the band codes come as a list of three (16-34, 35-54, 55+)");
  const Rcpp::List band_list(bands);
  const char* const lists[3] = {"band-16-34", "band-35-54", "band-55"};
  for (R_xlen_t b = 0; b < 3; ++b) GiveCodes(run.get(), lists[b], nullptr, band_list[b]);
  // na: codes for every field, and in a list, codes of single fields by name (list(gender = 9)).
  if (TYPEOF(na) == VECSXP) {
    const Rcpp::List parts(na);
    const SEXP names = parts.names();
    for (R_xlen_t i = 0; i < parts.size(); ++i) {
      const std::string field = Rf_isNull(names) ? std::string() : Rcpp::as<std::string>(STRING_ELT(names, i));
      GiveCodes(run.get(), "na", field.empty() ? nullptr : field.c_str(), parts[i]);
    }
  } else {
    GiveCodes(run.get(), "na", nullptr, na);
  }
  if (quillon_run_check(run.get()) != 0) Rcpp::stop(quillon_run_problem(run.get()));
  return run;
}

}  // namespace

// [[Rcpp::export]]
Rcpp::DataFrame score_cases(SEXP raw_score, SEXP gender, SEXP age_band, SEXP age, SEXP level,
                            SEXP female, SEXP male, SEXP bands, SEXP na, SEXP id = R_NilValue,
                            SEXP options = R_NilValue) {
  const Run run = MakeRun(female, male, bands, na, options);
  Column raw(raw_score, "raw_score"), genders(gender, "gender"), age_bands(age_band, "age_band"),
      ages(age, "age"), levels(level, "level"), ids(id, "id");
  const R_xlen_t n = genders.size();
  for (Column* c : {&genders, &raw, &age_bands, &ages, &levels, &ids}) c->CheckLength(n);

  Rcpp::CharacterVector out_gender(n), out_band(n), out_error(n);
  // Every row writes each of these: they need no zeros first.
  Rcpp::IntegerVector out_score(Rcpp::no_init(n)), out_level(Rcpp::no_init(n)), out_below(Rcpp::no_init(n)),
      out_at(Rcpp::no_init(n)), out_n(Rcpp::no_init(n));
  Rcpp::NumericVector out_pr(Rcpp::no_init(n)), out_lower(Rcpp::no_init(n)), out_upper(Rcpp::no_init(n));
  // The raw score and the id as given, numbers as numbers; texts as the run echoes them.
  Rcpp::CharacterVector raw_texts(raw.numeric() || raw.absent() ? 0 : n);
  Rcpp::CharacterVector id_texts(ids.numeric() || ids.absent() ? 0 : n);
  Rcpp::IntegerVector row_numbers(ids.absent() ? n : 0);
  QuillonValue fields[QUILLON_FIELD_COUNT] = {};
  FewTexts genders_made, bands_made;
  // Cases are scored once each where no field carries labels and the id is no text (whose echo
  // each row has of its own).
  const bool once = (ids.absent() || ids.numeric()) &&
                    !(raw.labelled() || genders.labelled() || age_bands.labelled() || ages.labelled() ||
                      levels.labelled());
  ScoredCases scored;
  // A case's outputs as row i has them, for the rows that repeat it.
  const auto Remember = [&](ScoredCases::Scored& k, R_xlen_t i) {
    k = {out_error[i] != NA_STRING, out_level[i], out_score[i], out_below[i], out_at[i], out_n[i], out_pr[i],
         out_lower[i], out_upper[i], STRING_ELT(out_gender, i), STRING_ELT(out_band, i),
         raw_texts.size() > 0 ? STRING_ELT(raw_texts, i) : R_NilValue, STRING_ELT(out_error, i)};
  };
  for (R_xlen_t i = 0; i < n; ++i) {
    if (i % 4096 == 0) Rcpp::checkUserInterrupt();
    ScoredCases::Scored* known = nullptr;
    if (once) {
      bool found = false;
      known = &scored.Find({{genders.KeyAt(i), age_bands.KeyAt(i), ages.KeyAt(i), levels.KeyAt(i), raw.KeyAt(i)}},
                           found);
      if (found) {
        const ScoredCases::Scored& k = *known;
        SET_STRING_ELT(out_gender, i, k.gender);
        SET_STRING_ELT(out_band, i, k.band);
        if (raw_texts.size() > 0) SET_STRING_ELT(raw_texts, i, k.raw);
        if (row_numbers.size() > 0) row_numbers[i] = static_cast<int>(i + 1);
        out_level[i] = k.level;
        SET_STRING_ELT(out_error, i, k.error);
        out_score[i] = k.score;
        out_below[i] = k.below;
        out_at[i] = k.at;
        out_n[i] = k.n;
        out_pr[i] = k.pr;
        out_lower[i] = k.lower;
        out_upper[i] = k.upper;
        continue;
      }
    }
    fields[QUILLON_ID] = ids.At(i);
    fields[QUILLON_GENDER] = genders.At(i);
    fields[QUILLON_AGE_BAND] = age_bands.At(i);
    fields[QUILLON_AGE] = ages.At(i);
    fields[QUILLON_LEVEL] = levels.At(i);
    fields[QUILLON_RAW_SCORE] = raw.At(i);
    const QuillonRow& r = *quillon_run_row(run.get(), fields);
    SET_STRING_ELT(out_gender, i, genders_made.Of(r.gender_echo));
    SET_STRING_ELT(out_band, i, bands_made.Of(r.age_band_echo));
    if (raw_texts.size() > 0) SET_STRING_ELT(raw_texts, i, Text(r.raw_score_echo));
    if (id_texts.size() > 0) SET_STRING_ELT(id_texts, i, Text(r.id));
    // The row's own number: the run counts only the rows it scores, not those repeated.
    if (row_numbers.size() > 0) row_numbers[i] = static_cast<int>(i + 1);
    out_level[i] = r.level != 0 ? r.level : NA_INTEGER;
    if (r.refused) {
      out_error[i] = Rcpp::String(std::string(r.reason, r.reason_size), CE_UTF8);
      out_score[i] = out_below[i] = out_at[i] = out_n[i] = NA_INTEGER;
      out_pr[i] = out_lower[i] = out_upper[i] = NA_REAL;
      if (known) Remember(*known, i);
      continue;
    }
    out_error[i] = NA_STRING;
    out_score[i] = r.score;
    out_below[i] = static_cast<int>(r.count_below);
    out_at[i] = static_cast<int>(r.count_at);
    out_n[i] = static_cast<int>(r.cell_n);
    out_pr[i] = r.pr;
    out_lower[i] = r.pr_lower;
    out_upper[i] = r.pr_upper;
    if (known) Remember(*known, i);
  }
  const SEXP out_raw = raw.numeric() || raw.absent() ? raw.values() : SEXP(raw_texts);
  const SEXP out_id = ids.absent() ? SEXP(row_numbers) : ids.numeric() ? ids.values() : SEXP(id_texts);
  return Rcpp::DataFrame::create(
      Rcpp::Named("id") = out_id, Rcpp::Named("gender") = out_gender, Rcpp::Named("age_band") = out_band,
      Rcpp::Named("raw_score") = out_raw, Rcpp::Named("score") = out_score,
      Rcpp::Named("level") = out_level, Rcpp::Named("count_below") = out_below,
      Rcpp::Named("count_at") = out_at, Rcpp::Named("cell_n") = out_n, Rcpp::Named("pr") = out_pr,
      Rcpp::Named("pr_lower") = out_lower, Rcpp::Named("pr_upper") = out_upper,
      Rcpp::Named("error") = out_error, Rcpp::Named("stringsAsFactors") = false);
}

// [[Rcpp::export]]
Rcpp::DataFrame norm_table(bool with95, bool with90) {
  const int which = with95 && with90 ? 0 : with95 ? 95 : 90;
  const R_xlen_t n = static_cast<R_xlen_t>(quillon_norm_table_size(which));
  Rcpp::CharacterVector gender(n), age_band(n);
  Rcpp::IntegerVector score(n), level(n), below(n), at(n), cell_n(n);
  Rcpp::NumericVector pr(n), lower(n), upper(n);
  for (R_xlen_t i = 0; i < n; ++i) {
    QuillonNormRow r{};
    quillon_norm_table_row(which, static_cast<std::size_t>(i), &r);
    gender[i] = r.gender;
    age_band[i] = r.age_band;
    score[i] = r.score;
    level[i] = r.level;
    below[i] = static_cast<int>(r.count_below);
    at[i] = static_cast<int>(r.count_at);
    cell_n[i] = static_cast<int>(r.cell_n);
    pr[i] = r.pr;
    lower[i] = r.pr_lower;
    upper[i] = r.pr_upper;
  }
  return Rcpp::DataFrame::create(
      Rcpp::Named("gender") = gender, Rcpp::Named("age_band") = age_band, Rcpp::Named("score") = score,
      Rcpp::Named("level") = level, Rcpp::Named("count_below") = below, Rcpp::Named("count_at") = at,
      Rcpp::Named("cell_n") = cell_n, Rcpp::Named("pr") = pr, Rcpp::Named("pr_lower") = lower,
      Rcpp::Named("pr_upper") = upper, Rcpp::Named("stringsAsFactors") = false);
}

// [[Rcpp::export]]
Rcpp::RawVector case_sheet(SEXP raw_score, SEXP gender, SEXP age_band, SEXP age, SEXP level, bool summary,
                           std::vector<std::string> notes, SEXP female, SEXP male, SEXP bands, SEXP na,
                           int paper, std::vector<int> time, SEXP options = R_NilValue) {
  const Run run = MakeRun(female, male, bands, na, options);
  if (summary && quillon_run_option(run.get(), "summary", "1") != 0) Rcpp::stop(quillon_run_problem(run.get()));
  Column g(gender, "gender"), band(age_band, "age_band"), a(age, "age"), lv(level, "level"),
      raw(raw_score, "raw_score");
  for (Column* c : {&g, &band, &a, &lv, &raw}) c->CheckLength(1);
  QuillonValue fields[QUILLON_FIELD_COUNT] = {};
  fields[QUILLON_GENDER] = g.At(0);
  fields[QUILLON_AGE_BAND] = band.At(0);
  fields[QUILLON_AGE] = a.At(0);
  fields[QUILLON_LEVEL] = lv.At(0);
  fields[QUILLON_RAW_SCORE] = raw.At(0);
  std::vector<const char*> lines;
  for (const std::string& line : notes) lines.push_back(line.c_str());
  if (time.size() != 5) Rcpp::stop("the time needs its year, month, day, hour and minute");
  const QuillonSheetTime when{time[0], time[1], time[2], time[3], time[4]};
  std::size_t size = 0;
  const char* bytes = quillon_run_case_sheet(run.get(), fields, lines.data(), lines.size(), paper, &when, &size);
  if (!bytes) Rcpp::stop(quillon_run_problem(run.get()));
  Rcpp::RawVector out(size);
  std::copy(bytes, bytes + size, out.begin());
  return out;
}

// [[Rcpp::export]]
int paper_for_locale(std::string locale) { return quillon_paper_for_locale(locale.c_str()); }

// [[Rcpp::export]]
Rcpp::CharacterVector case_report(SEXP raw_score, SEXP gender, SEXP age_band, SEXP age, SEXP level,
                                  bool summary, std::vector<std::string> notes, SEXP female,
                                  SEXP male, SEXP bands, SEXP na, SEXP options = R_NilValue) {
  const Run run = MakeRun(female, male, bands, na, options);
  if (summary && quillon_run_option(run.get(), "summary", "1") != 0) Rcpp::stop(quillon_run_problem(run.get()));
  Column g(gender, "gender"), band(age_band, "age_band"), a(age, "age"), lv(level, "level"),
      raw(raw_score, "raw_score");
  for (Column* c : {&g, &band, &a, &lv, &raw}) c->CheckLength(1);
  QuillonValue fields[QUILLON_FIELD_COUNT] = {};
  fields[QUILLON_GENDER] = g.At(0);
  fields[QUILLON_AGE_BAND] = band.At(0);
  fields[QUILLON_AGE] = a.At(0);
  fields[QUILLON_LEVEL] = lv.At(0);
  fields[QUILLON_RAW_SCORE] = raw.At(0);
  std::vector<const char*> lines;
  for (const std::string& line : notes) lines.push_back(line.c_str());
  std::size_t size = 0;
  const char* text = quillon_run_report(run.get(), fields, lines.data(), lines.size(), &size);
  if (!text) Rcpp::stop(quillon_run_problem(run.get()));
  // The report's lines, as the results window holds them.
  Rcpp::CharacterVector out;
  const std::string report(text, size);
  for (std::size_t start = 0; start < report.size();) {
    const std::size_t end = report.find("\r\n", start);
    out.push_back(Rcpp::String(report.substr(start, end - start), CE_UTF8));
    start = end + 2;
  }
  return out;
}
