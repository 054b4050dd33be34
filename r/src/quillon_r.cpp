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
#include <type_traits>
#include <vector>

#include "indexed_columns.h"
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
    if (numeric_ && TYPEOF(values_) == INTSXP) {
      integer_at_ = INTEGER(values_);  // read as they are: a copy as doubles costs more than the scoring
    } else if (numeric_) {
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
      value.number = integer_at_ ? (integer_at_[i] == NA_INTEGER ? NA_REAL : integer_at_[i]) : number_at_[i];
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
    if (integer_at_) return static_cast<std::uint32_t>(integer_at_[i]);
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
  const int* integer_at_ = nullptr;  // the columns' own memory, read row by row
  const double* number_at_ = nullptr;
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
  // The number of `key`'s case (0, 1, ... in the order first met), and whether it was met before.
  int Find(const Key& key, bool& found) {
    // Kept an eighth full, so that a key is nearly always in the first slot it is looked for:
    // a row whose case is found at once costs no branch the processor guessed wrong.
    if ((keys_.size() + 1) * 8 > slots_.size()) Grow();
    std::size_t at = Hash(key) & (slots_.size() - 1);
    while (slots_[at] != 0) {
      const std::uint32_t e = slots_[at] - 1;
      if (keys_[e] == key) {
        found = true;
        return static_cast<int>(e);
      }
      at = (at + 1) & (slots_.size() - 1);
    }
    found = false;
    keys_.push_back(key);
    slots_[at] = static_cast<std::uint32_t>(keys_.size());
    return static_cast<int>(keys_.size() - 1);
  }

 private:
  // The fields folded together, then every bit of them spread over every bit of the hash (the
  // finaliser of MurmurHash3): a number's bits that differ are its highest (5.0 and 6.0 share
  // their lower 48), and the slot is taken from the lowest.
  static std::size_t Hash(const Key& k) {
    std::uint64_t h = 0;
    for (std::uint64_t x : k.v) h = h * 0x9e3779b97f4a7c15ull + x;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return static_cast<std::size_t>(h);
  }
  void Grow() {
    std::vector<std::uint32_t> slots(std::max<std::size_t>(256, slots_.size() * 2), 0);
    for (std::size_t e = 0; e < keys_.size(); ++e) {
      std::size_t at = Hash(keys_[e]) & (slots.size() - 1);
      while (slots[at] != 0) at = (at + 1) & (slots.size() - 1);
      slots[at] = static_cast<std::uint32_t>(e + 1);
    }
    slots_.swap(slots);
  }
  std::vector<std::uint32_t> slots_;
  std::vector<Key> keys_;
};

// A column's texts, a case each, held by R from the moment they are added.
class CaseTexts {
 public:
  void Add(SEXP text) {
    if (size_ == held_.size()) {
      PROTECT(text);  // not yet held while the room grows
      Rcpp::CharacterVector more(std::max<R_xlen_t>(64, 2 * size_));
      for (R_xlen_t i = 0; i < size_; ++i) SET_STRING_ELT(more, i, STRING_ELT(held_, i));
      held_ = more;
      UNPROTECT(1);
    }
    SET_STRING_ELT(held_, size_++, text);
  }
  Rcpp::CharacterVector Table() const {
    Rcpp::CharacterVector table(size_);
    for (R_xlen_t i = 0; i < size_; ++i) SET_STRING_ELT(table, i, STRING_ELT(held_, i));
    return table;
  }

 private:
  Rcpp::CharacterVector held_ = Rcpp::CharacterVector(0);
  R_xlen_t size_ = 0;
};

// A row's outputs as the run gives them, in R's values.
struct Outputs {
  int level, score, below, at, n;
  double pr, lower, upper;
  bool refused;
};
Outputs OutputsOf(const QuillonRow& r) {
  const int level = r.level != 0 ? r.level : NA_INTEGER;
  if (r.refused) return {level, NA_INTEGER, NA_INTEGER, NA_INTEGER, NA_INTEGER, NA_REAL, NA_REAL, NA_REAL, true};
  return {level, r.score, static_cast<int>(r.count_below), static_cast<int>(r.count_at), static_cast<int>(r.cell_n),
          r.pr, r.pr_lower, r.pr_upper, false};
}
SEXP ErrorOf(const QuillonRow& r) {
  return r.refused ? Rf_mkCharLenCE(r.reason, static_cast<int>(r.reason_size), CE_UTF8) : NA_STRING;
}

// The result's frame, its columns in the order every front end gives them; how many cases were
// refused and the first of them (counting from 1) ride along as attributes, for the R side to
// warn with and take off again.
Rcpp::List Frame(R_xlen_t n, SEXP id, SEXP gender, SEXP band, SEXP raw, SEXP score, SEXP level, SEXP below,
                 SEXP at, SEXP cell_n, SEXP pr, SEXP lower, SEXP upper, SEXP error, double refused,
                 double first_refused) {
  Rcpp::List frame = Rcpp::List::create(
      Rcpp::Named("id") = id, Rcpp::Named("gender") = gender, Rcpp::Named("age_band") = band,
      Rcpp::Named("raw_score") = raw, Rcpp::Named("score") = score, Rcpp::Named("level") = level,
      Rcpp::Named("count_below") = below, Rcpp::Named("count_at") = at, Rcpp::Named("cell_n") = cell_n,
      Rcpp::Named("pr") = pr, Rcpp::Named("pr_lower") = lower, Rcpp::Named("pr_upper") = upper,
      Rcpp::Named("error") = error);
  frame.attr("class") = "data.frame";
  // Automatic row names, as R keeps them: no texts.
  frame.attr("row.names") = n > 0 ? Rcpp::IntegerVector::create(NA_INTEGER, -static_cast<int>(n))
                                  : Rcpp::IntegerVector(0);
  frame.attr("refused") = refused;
  frame.attr("first_refused") = first_refused;
  return frame;
}

// The rows' numbers 1 to n, as R's own compact sequence.
SEXP RowNumbers(R_xlen_t n) {
  const Rcpp::Function seq_len("seq_len", R_BaseNamespace);
  return seq_len(static_cast<double>(n));
}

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

namespace {

// Cases scored once each (no field carries labels, and the id, if any, is a number): a column
// holds each row's case and each case's outputs (indexed_columns.h), not a value a row.
Rcpp::List ScoreRepeatedCases(QuillonRun* run, const Column& raw, const Column& genders, const Column& age_bands,
                              const Column& ages, const Column& levels, const Column& ids, R_xlen_t n) {
  Rcpp::IntegerVector index(Rcpp::no_init(n));
  int* case_of = INTEGER(index);
  std::vector<Outputs> outputs;
  CaseTexts out_gender, out_band, out_raw, out_error;
  FewTexts genders_made, bands_made;
  ScoredCases scored;
  QuillonValue fields[QUILLON_FIELD_COUNT] = {};
  double refused = 0, first_refused = NA_REAL;
  for (R_xlen_t i = 0; i < n; ++i) {
    if (i % 4096 == 0) Rcpp::checkUserInterrupt();
    bool found = false;
    const int c = scored.Find({{genders.KeyAt(i), age_bands.KeyAt(i), ages.KeyAt(i), levels.KeyAt(i), raw.KeyAt(i)}},
                              found);
    case_of[i] = c;
    if (!found) {
      fields[QUILLON_GENDER] = genders.At(i);
      fields[QUILLON_AGE_BAND] = age_bands.At(i);
      fields[QUILLON_AGE] = ages.At(i);
      fields[QUILLON_LEVEL] = levels.At(i);
      fields[QUILLON_RAW_SCORE] = raw.At(i);
      const QuillonRow& r = *quillon_run_row(run, fields);
      outputs.push_back(OutputsOf(r));
      out_gender.Add(genders_made.Of(r.gender_echo));
      out_band.Add(bands_made.Of(r.age_band_echo));
      if (!raw.numeric() && !raw.absent()) out_raw.Add(Text(r.raw_score_echo));
      out_error.Add(ErrorOf(r));
    }
    if (outputs[static_cast<std::size_t>(c)].refused && refused++ == 0) first_refused = static_cast<double>(i + 1);
  }
  const auto numbers = [&](auto member) {
    using T = std::remove_reference_t<decltype(outputs[0].*member)>;
    constexpr int kType = std::is_same_v<T, double> ? REALSXP : INTSXP;
    Rcpp::Vector<kType> table(Rcpp::no_init(static_cast<R_xlen_t>(outputs.size())));
    for (std::size_t k = 0; k < outputs.size(); ++k) table[static_cast<R_xlen_t>(k)] = outputs[k].*member;
    return Rcpp::RObject(quillon_r::IndexedColumn(index, table));
  };
  const auto texts = [&](const CaseTexts& made) { return Rcpp::RObject(quillon_r::IndexedColumn(index, made.Table())); };
  // The raw score and the id as given, numbers as numbers; texts as the run echoes them.
  const Rcpp::RObject out_raw_column = raw.numeric() || raw.absent() ? Rcpp::RObject(raw.values()) : texts(out_raw);
  const Rcpp::RObject out_id = ids.absent() ? Rcpp::RObject(RowNumbers(n)) : Rcpp::RObject(ids.values());
  return Frame(n, out_id, texts(out_gender), texts(out_band), out_raw_column, numbers(&Outputs::score),
               numbers(&Outputs::level), numbers(&Outputs::below), numbers(&Outputs::at), numbers(&Outputs::n),
               numbers(&Outputs::pr), numbers(&Outputs::lower), numbers(&Outputs::upper), texts(out_error), refused,
               first_refused);
}

}  // namespace

// [[Rcpp::export]]
Rcpp::List score_cases(SEXP raw_score, SEXP gender, SEXP age_band, SEXP age, SEXP level, SEXP female, SEXP male,
                       SEXP bands, SEXP na, SEXP id = R_NilValue, SEXP options = R_NilValue) {
  const Run run = MakeRun(female, male, bands, na, options);
  Column raw(raw_score, "raw_score"), genders(gender, "gender"), age_bands(age_band, "age_band"),
      ages(age, "age"), levels(level, "level"), ids(id, "id");
  const R_xlen_t n = genders.size();
  for (Column* c : {&genders, &raw, &age_bands, &ages, &levels, &ids}) c->CheckLength(n);
  if ((ids.absent() || ids.numeric()) &&
      !(raw.labelled() || genders.labelled() || age_bands.labelled() || ages.labelled() || levels.labelled()))
    return ScoreRepeatedCases(run.get(), raw, genders, age_bands, ages, levels, ids, n);

  // A row at a time: a text id has an echo of its own in every row, and a labelled field's
  // labels are no part of the cases' keys.
  Rcpp::CharacterVector out_gender(n), out_band(n), out_error(n);
  // Every row writes each of these: they need no zeros first.
  Rcpp::IntegerVector out_score(Rcpp::no_init(n)), out_level(Rcpp::no_init(n)), out_below(Rcpp::no_init(n)),
      out_at(Rcpp::no_init(n)), out_n(Rcpp::no_init(n));
  Rcpp::NumericVector out_pr(Rcpp::no_init(n)), out_lower(Rcpp::no_init(n)), out_upper(Rcpp::no_init(n));
  Rcpp::CharacterVector raw_texts(raw.numeric() || raw.absent() ? 0 : n);
  Rcpp::CharacterVector id_texts(ids.numeric() || ids.absent() ? 0 : n);
  QuillonValue fields[QUILLON_FIELD_COUNT] = {};
  FewTexts genders_made, bands_made;
  double refused = 0, first_refused = NA_REAL;
  for (R_xlen_t i = 0; i < n; ++i) {
    if (i % 4096 == 0) Rcpp::checkUserInterrupt();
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
    SET_STRING_ELT(out_error, i, ErrorOf(r));
    const Outputs o = OutputsOf(r);
    out_level[i] = o.level;
    out_score[i] = o.score;
    out_below[i] = o.below;
    out_at[i] = o.at;
    out_n[i] = o.n;
    out_pr[i] = o.pr;
    out_lower[i] = o.lower;
    out_upper[i] = o.upper;
    if (o.refused && refused++ == 0) first_refused = static_cast<double>(i + 1);
  }
  const SEXP out_raw = raw.numeric() || raw.absent() ? raw.values() : SEXP(raw_texts);
  const Rcpp::RObject out_id = ids.absent() ? Rcpp::RObject(RowNumbers(n))
                               : ids.numeric() ? Rcpp::RObject(ids.values())
                                               : Rcpp::RObject(id_texts);
  return Frame(n, out_id, out_gender, out_band, out_raw, out_score, out_level, out_below, out_at, out_n, out_pr,
               out_lower, out_upper, out_error, refused, first_refused);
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
