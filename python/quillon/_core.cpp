// The Python face of Quillon's study library: NumPy's and Python's values in, the C interface's
// table run between, NumPy arrays out. Every rule (reading, echoes, reasons, words) is the run's.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "study/quillon_study.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

// About a millisecond of scoring between two looks for a pending Ctrl-C.
constexpr std::size_t kRowsBetweenSignalChecks = 4096;

// The study's options as given to codes(): its code lists by the option table's names, the
// missing-value codes of single fields, and every other option as its text; checked once there
// and handed to every run.
struct Codes {
  std::map<std::string, std::vector<std::string>> lists;
  std::map<std::string, std::vector<std::string>> field_na;
  std::vector<std::pair<std::string, std::string>> options;
};

struct RunDeleter {
  void operator()(QuillonRun* run) const { quillon_run_free(run); }
};
using Run = std::unique_ptr<QuillonRun, RunDeleter>;

void GiveCodes(QuillonRun* run, const char* list, const char* field, const std::vector<std::string>& codes) {
  std::vector<const char*> texts;
  for (const std::string& c : codes) texts.push_back(c.c_str());
  quillon_run_codes(run, list, field, texts.data(), texts.size());
}

// A run in score()'s words with the study's codes; a problem among them is a ValueError.
Run MakeRun(const Codes& codes) {
  Run run(quillon_run_new(QUILLON_WORDS_PYTHON));
  for (const auto& [name, value] : codes.options)
    if (quillon_run_option(run.get(), name.c_str(), value.c_str()) != 0)
      throw py::value_error(quillon_run_problem(run.get()));
  for (const auto& [name, list] : codes.lists) GiveCodes(run.get(), name.c_str(), nullptr, list);
  for (const auto& [field, list] : codes.field_na) GiveCodes(run.get(), "na", field.c_str(), list);
  if (quillon_run_check(run.get()) != 0) throw py::value_error(quillon_run_problem(run.get()));
  return run;
}

py::object Text(const QuillonEcho& e) {
  return py::reinterpret_steal<py::object>(
      PyUnicode_DecodeUTF8(e.text, static_cast<Py_ssize_t>(e.size), "replace"));
}

// One column as the caller gave it: a float64 array (numbers, NaN missing) or an object array
// (str, int, float, None, pandas' NA), or nothing. Values are read one at a time, texts without a
// copy (Python keeps their UTF-8 form).
class Column {
 public:
  Column(const py::object& values, const char* name, const py::object& na_singleton)
      : name_(name), na_(na_singleton.ptr()) {
    if (values.is_none()) return;
    present_ = true;
    const py::array array = py::array::ensure(values);
    if (!array || array.ndim() != 1) throw py::value_error(std::string("`") + name + "` must be one-dimensional");
    if (array.dtype().kind() == 'f') {
      numbers_ = py::array_t<double, py::array::c_style | py::array::forcecast>(array);
      numeric_ = true;
      size_ = static_cast<std::size_t>(numbers_.size());
    } else if (array.dtype().kind() == 'O') {
      objects_ = py::array(array.attr("copy")());  // contiguous, and ours for the call
      size_ = static_cast<std::size_t>(objects_.size());
    } else {
      throw py::type_error(std::string("`") + name + "` must be float64 or object values");
    }
  }

  bool present() const { return present_; }
  const char* name() const { return name_; }
  std::size_t size() const { return size_; }

  // The echo as a Python value: the caller's own text object where the run shows it unchanged,
  // else a new text, or None where nothing is shown.
  PyObject* Echo(std::size_t i, const QuillonEcho& echo) const {
    if (echo.missing) {
      Py_INCREF(Py_None);
      return Py_None;
    }
    if (!numeric_ && present_) {
      PyObject* v = Object(i);
      Py_ssize_t length = 0;
      const char* text = PyUnicode_Check(v) ? PyUnicode_AsUTF8AndSize(v, &length) : nullptr;
      if (text && std::string_view(text, static_cast<std::size_t>(length)) == std::string_view(echo.text, echo.size)) {
        Py_INCREF(v);
        return v;
      }
      PyErr_Clear();
    }
    return Text(echo).release().ptr();
  }

  // The value of row i (a one-value column stands for every row).
  QuillonValue At(std::size_t i) const {
    QuillonValue value{};
    if (!present_) return value;
    if (numeric_) {
      value.kind = QUILLON_NUMBER;
      value.number = numbers_.data()[size_ == 1 ? 0 : i];
      return value;
    }
    PyObject* v = Object(i);
    if (v == Py_None || v == na_) {
      value.kind = QUILLON_NUMBER;
      value.number = std::nan("");
      return value;
    }
    if (PyUnicode_Check(v)) {
      Py_ssize_t length = 0;
      const char* text = PyUnicode_AsUTF8AndSize(v, &length);
      if (text == nullptr) throw py::error_already_set();
      value.kind = QUILLON_TEXT;
      value.text = text;
      value.text_size = static_cast<std::size_t>(length);
      return value;
    }
    if (PyBool_Check(v))
      throw py::type_error(std::string("`") + name_ + "` holds a bool (True or False); give numbers or texts");
    if (PyFloat_Check(v) || PyLong_Check(v) || PyObject_HasAttrString(v, "__float__")) {
      const double number = PyFloat_AsDouble(v);
      if (number == -1 && PyErr_Occurred()) throw py::error_already_set();
      value.kind = QUILLON_NUMBER;
      value.number = number;
      return value;
    }
    throw py::type_error(std::string("`") + name_ + "` holds a value of type " + Py_TYPE(v)->tp_name +
                         "; give numbers, texts or None");
  }

 private:
  PyObject* Object(std::size_t i) const {
    return static_cast<PyObject* const*>(objects_.data())[size_ == 1 ? 0 : i];
  }

  const char* name_;
  PyObject* na_;
  bool present_ = false;
  bool numeric_ = false;
  std::size_t size_ = 0;
  py::array_t<double, py::array::c_style | py::array::forcecast> numbers_;
  py::array objects_;
};

Codes MakeCodes(const std::map<std::string, std::vector<std::string>>& lists,
                const std::map<std::string, std::vector<std::string>>& field_na,
                const std::vector<std::pair<std::string, std::string>>& options) {
  Codes codes{lists, field_na, options};
  MakeRun(codes);  // refuses codes with two meanings now, before any row
  return codes;
}

// The scored columns of `n` rows: gender and age band as category codes (-1 where not read) with
// their echoes where not read, the numbers as arrays, the reasons (None where scored), and the
// raw score's echo where it was given as text.
py::dict ScoreCases(std::size_t n, const py::object& raw_score, const py::object& gender,
                    const py::object& age_band, const py::object& age, const py::object& level,
                    const Codes& codes, const py::object& na) {
  const Run run = MakeRun(codes);
  const Column raw(raw_score, "raw_score", na), genders(gender, "gender", na), bands(age_band, "age_band", na),
      ages(age, "age", na), levels(level, "level", na);
  // Every column given holds one value a row, or one value for all: a shorter one would be read
  // past its end.
  for (const Column* c : {&raw, &genders, &bands, &ages, &levels})
    if (c->present() && c->size() != n && c->size() != 1)
      throw py::value_error("`" + std::string(c->name()) + "` has length " + std::to_string(c->size()) +
                            "; it must have length 1 or " + std::to_string(n));
  py::array_t<int8_t> gender_code(n), band_code(n);
  // Whole numbers as int64, the type pandas' Int64 columns hold: the frame takes them uncopied.
  py::array_t<int64_t> score(n), level_out(n), below(n), at(n), cell_n(n);
  py::array_t<double> pr(n), lower(n), upper(n);
  auto g_out = gender_code.mutable_unchecked<1>();
  auto b_out = band_code.mutable_unchecked<1>();
  auto s_out = score.mutable_unchecked<1>();
  auto l_out = level_out.mutable_unchecked<1>();
  auto below_out = below.mutable_unchecked<1>();
  auto at_out = at.mutable_unchecked<1>();
  auto n_out = cell_n.mutable_unchecked<1>();
  auto pr_out = pr.mutable_unchecked<1>();
  auto lower_out = lower.mutable_unchecked<1>();
  auto upper_out = upper.mutable_unchecked<1>();
  // The object columns, None where the run has nothing to say, filled in place.
  const py::object full = py::module_::import("numpy").attr("full");
  py::array errors = full(n, py::none(), "dtype"_a = "object");
  py::array gender_echo = full(n, py::none(), "dtype"_a = "object");
  py::array band_echo = full(n, py::none(), "dtype"_a = "object");
  py::array raw_echo = full(n, py::none(), "dtype"_a = "object");
  const auto put = [](py::array& array, std::size_t i, PyObject* value) {
    PyObject** slots = static_cast<PyObject**>(array.mutable_data());
    Py_DECREF(slots[i]);
    slots[i] = value;
  };
  py::array_t<bool> refused(n);
  auto refused_out = refused.mutable_unchecked<1>();
  const double nan = std::nan("");
  QuillonValue fields[QUILLON_FIELD_COUNT] = {};
  for (std::size_t i = 0; i < n; ++i) {
    // Ctrl-C is seen within a few thousand rows; the arrays built so far go with the exception.
    if (i % kRowsBetweenSignalChecks == 0 && PyErr_CheckSignals() != 0) throw py::error_already_set();
    const auto row = static_cast<py::ssize_t>(i);
    fields[QUILLON_GENDER] = genders.At(i);
    fields[QUILLON_AGE_BAND] = bands.At(i);
    fields[QUILLON_AGE] = ages.At(i);
    fields[QUILLON_LEVEL] = levels.At(i);
    fields[QUILLON_RAW_SCORE] = raw.At(i);
    const QuillonRow& r = *quillon_run_row(run.get(), fields);
    refused_out(row) = r.refused != 0;
    g_out(row) = static_cast<int8_t>(r.gender);
    b_out(row) = static_cast<int8_t>(r.age_band);
    l_out(row) = r.level;
    if (r.gender < 0) put(gender_echo, i, genders.Echo(i, r.gender_echo));
    if (r.age_band < 0)
      put(band_echo, i, (r.age_band_echo_field == QUILLON_AGE ? ages : bands).Echo(i, r.age_band_echo));
    if (fields[QUILLON_RAW_SCORE].kind == QUILLON_TEXT) put(raw_echo, i, raw.Echo(i, r.raw_score_echo));
    if (r.refused) {
      put(errors, i, PyUnicode_DecodeUTF8(r.reason, static_cast<Py_ssize_t>(r.reason_size), "replace"));
      s_out(row) = below_out(row) = at_out(row) = n_out(row) = 0;
      pr_out(row) = lower_out(row) = upper_out(row) = nan;
      continue;
    }
    s_out(row) = r.score;
    below_out(row) = r.count_below;
    at_out(row) = r.count_at;
    n_out(row) = r.cell_n;
    pr_out(row) = r.pr;
    lower_out(row) = r.pr_lower;
    upper_out(row) = r.pr_upper;
  }
  py::dict out;
  out["gender_code"] = gender_code;
  out["age_band_code"] = band_code;
  out["score"] = score;
  out["level"] = level_out;
  out["count_below"] = below;
  out["count_at"] = at;
  out["cell_n"] = cell_n;
  out["pr"] = pr;
  out["pr_lower"] = lower;
  out["pr_upper"] = upper;
  out["error"] = errors;
  out["refused"] = refused;
  out["gender_echo"] = gender_echo;
  out["age_band_echo"] = band_echo;
  out["raw_score_echo"] = raw_echo;
  return out;
}

py::dict NormTable(std::optional<int> level) {
  if (level && *level != 95 && *level != 90) throw py::value_error("level must be 95, 90 or None");
  const int which = level.value_or(0);
  const std::size_t n = quillon_norm_table_size(which);
  py::list gender, age_band;
  py::array_t<int64_t> score(n), level_out(n), below(n), at(n), cell_n(n);
  py::array_t<double> pr(n), lower(n), upper(n);
  for (std::size_t i = 0; i < n; ++i) {
    QuillonNormRow r{};
    quillon_norm_table_row(which, i, &r);
    const auto k = static_cast<py::ssize_t>(i);
    gender.append(r.gender);
    age_band.append(r.age_band);
    score.mutable_at(k) = r.score;
    level_out.mutable_at(k) = r.level;
    below.mutable_at(k) = r.count_below;
    at.mutable_at(k) = r.count_at;
    cell_n.mutable_at(k) = r.cell_n;
    pr.mutable_at(k) = r.pr;
    lower.mutable_at(k) = r.pr_lower;
    upper.mutable_at(k) = r.pr_upper;
  }
  py::dict out;
  out["gender"] = gender;
  out["age_band"] = age_band;
  out["score"] = score;
  out["level"] = level_out;
  out["count_below"] = below;
  out["count_at"] = at;
  out["cell_n"] = cell_n;
  out["pr"] = pr;
  out["pr_lower"] = lower;
  out["pr_upper"] = upper;
  return out;
}

// One case's report, or (where `sheet` gives the paper and the time) its case sheet's bytes.
py::object OneCase(const py::object& raw_score, const py::object& gender, const py::object& age_band,
                   const py::object& age, const py::object& level, bool summary,
                   const std::vector<std::string>& notes, const Codes& codes, const py::object& na,
                   const std::optional<std::vector<int>>& sheet) {
  const Run run = MakeRun(codes);
  if (summary && quillon_run_option(run.get(), "summary", "1") != 0)
    throw py::value_error(quillon_run_problem(run.get()));
  // Each value comes as a one-value object column (or None).
  const Column raw(raw_score, "raw_score", na), g(gender, "gender", na), band(age_band, "age_band", na),
      a(age, "age", na), lv(level, "level", na);
  for (const Column* c : {&raw, &g, &band, &a, &lv})
    if (c->present() && c->size() != 1)
      throw py::value_error("`" + std::string(c->name()) + "` must be one value");
  QuillonValue fields[QUILLON_FIELD_COUNT] = {};
  fields[QUILLON_GENDER] = g.At(0);
  fields[QUILLON_AGE_BAND] = band.At(0);
  fields[QUILLON_AGE] = a.At(0);
  fields[QUILLON_LEVEL] = lv.At(0);
  fields[QUILLON_RAW_SCORE] = raw.At(0);
  std::vector<const char*> lines;
  for (const std::string& line : notes) lines.push_back(line.c_str());
  std::size_t size = 0;
  if (!sheet) {
    const char* text = quillon_run_report(run.get(), fields, lines.data(), lines.size(), &size);
    if (!text) throw py::value_error(quillon_run_problem(run.get()));
    return py::str(text, size);
  }
  const std::vector<int>& s = *sheet;
  if (s.size() != 6) throw py::value_error("a sheet needs the paper and five parts of the time");
  const QuillonSheetTime time{s[1], s[2], s[3], s[4], s[5]};
  const char* bytes = quillon_run_case_sheet(run.get(), fields, lines.data(), lines.size(), s[0], &time, &size);
  if (!bytes) throw py::value_error(quillon_run_problem(run.get()));
  return py::bytes(bytes, size);
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "Quillon's scoring core (internal; use the functions of the quillon package).";
  m.attr("__version__") = quillon_version();
  m.attr("GENDERS") = py::make_tuple(quillon_gender_name(0), quillon_gender_name(1));
  m.attr("AGE_BANDS") = py::make_tuple(quillon_age_band_name(0), quillon_age_band_name(1), quillon_age_band_name(2));
  py::list fields;
  for (std::size_t c = 0; c < quillon_column_count(); ++c) fields.append(quillon_column_name(c));
  m.attr("SCORED_FIELDS") = fields;
  py::class_<Codes>(m, "CaseCodes");
  // The option table, for the functions' argument lists: the options Python has.
  py::list options;
  for (std::size_t i = 0; i < quillon_option_count(); ++i) {
    QuillonOption o{};
    quillon_option(i, &o);
    if (!*o.argument) continue;
    options.append(py::dict("name"_a = o.name, "kind"_a = o.kind, "default"_a = o.default_value, "help"_a = o.help,
                            "argument"_a = o.argument, "code_list"_a = o.code_list != 0,
                            "reports_only"_a = o.reports_only != 0));
  }
  m.attr("OPTIONS") = options;
  m.def("codes", &MakeCodes, py::arg("lists"), py::arg("field_na") = std::map<std::string, std::vector<std::string>>(),
        py::arg("options") = std::vector<std::pair<std::string, std::string>>());
  m.def("score_cases", &ScoreCases, py::arg("n"), py::arg("raw_score"), py::arg("gender"), py::arg("age_band"),
        py::arg("age"), py::arg("level"), py::arg("codes"), py::arg("na"));
  m.def("norm_table", &NormTable, py::arg("level") = py::none());
  m.def("report", &OneCase, py::arg("raw_score"), py::arg("gender"), py::arg("age_band"), py::arg("age"),
        py::arg("level"), py::arg("summary"), py::arg("notes"), py::arg("codes"), py::arg("na"),
        py::arg("sheet") = py::none());
  m.def("paper_for_locale", [](const std::string& locale) { return quillon_paper_for_locale(locale.c_str()); });
}
