// The Python face of Quillon's scoring core: the case vocabulary reads every value, in the one
// order, with the batch tool's reasons; the core scores. Python only hands the columns over.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/case_scoring.h"
#include "engine/case_vocabulary.h"
#include "engine/report.h"
#include "quillon_version.h"
#include "study/echo.h"
#include "study/row_scorer.h"
#include "study/scored_row.h"
#include "text/text_encoding.h"
#include "engine/case_reader.h"
#include "engine/case_codes.h"
#include "engine/result_cache.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

// About a millisecond of scoring between two looks for a pending Ctrl-C.
constexpr std::size_t kRowsBetweenSignalChecks = 4096;

// One column as the caller gave it: a float64 array (numbers, NaN missing) or an object array
// (str, int, float, None, pandas' NA), or nothing. Values are read one at a time into a
// CaseValue, texts without a copy (Python keeps their UTF-8 form).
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

  // Row i's echo by the echo rule: the text object itself where the value is a text, else a new
  // one (a number in its shortest form), or None where it is missing.
  PyObject* Echo(std::size_t i, const quillon::CaseValue& value) const {
    if (value.kind == quillon::CaseValue::Kind::kText && !value.labelled) {
      PyObject* v = static_cast<PyObject* const*>(objects_.data())[size_ == 1 ? 0 : i];
      Py_INCREF(v);
      return v;
    }
    const std::optional<std::string> text = quillon::study::EchoText(value);
    if (!text) {
      Py_INCREF(Py_None);
      return Py_None;
    }
    return py::str(*text).release().ptr();
  }

  // The value of row i (a one-value column stands for every row).
  quillon::CaseValue At(std::size_t i) const {
    if (!present_) return {};
    if (size_ == 1) i = 0;
    if (numeric_) return quillon::CaseValue::Number(numbers_.data()[i]);
    PyObject* v = static_cast<PyObject* const*>(objects_.data())[i];
    if (v == Py_None || v == na_) return quillon::CaseValue::Number(std::nan(""));
    if (PyUnicode_Check(v)) {
      Py_ssize_t length = 0;
      const char* text = PyUnicode_AsUTF8AndSize(v, &length);
      if (text == nullptr) throw py::error_already_set();
      return quillon::CaseValue::Text(std::string_view(text, static_cast<std::size_t>(length)));
    }
    if (PyBool_Check(v))
      throw py::type_error(std::string("`") + name_ + "` holds a bool (True or False); give numbers or texts");
    if (PyFloat_Check(v) || PyLong_Check(v) || PyObject_HasAttrString(v, "__float__")) {
      const double number = PyFloat_AsDouble(v);
      if (number == -1 && PyErr_Occurred()) throw py::error_already_set();
      return quillon::CaseValue::Number(number);
    }
    throw py::type_error(std::string("`") + name_ + "` holds a value of type " + Py_TYPE(v)->tp_name +
                         "; give numbers, texts or None");
  }

 private:
  const char* name_;
  PyObject* na_;
  bool present_ = false;
  bool numeric_ = false;
  std::size_t size_ = 0;
  py::array_t<double, py::array::c_style | py::array::forcecast> numbers_;
  py::array objects_;
};

quillon::CaseCodes Codes(const std::vector<std::string>& female, const std::vector<std::string>& male,
                         const std::vector<std::string>& band_16_34, const std::vector<std::string>& band_35_54,
                         const std::vector<std::string>& band_55, const std::vector<std::string>& na,
                         const std::map<std::string, std::vector<std::string>>& field_na) {
  // The code lists by the names of score()'s arguments.
  static const quillon::CodeListWords kWords = {
      {"`female`", "`male`", "`band_16_34`", "`band_35_54`", "`band_55`", "`na`"},
      [](const std::string& field) { return "`na[\"" + field + "\"]`"; }};
  quillon::CaseCodes codes{female, male, {band_16_34, band_35_54, band_55}, na, field_na};
  if (auto problem = quillon::CheckCodes(codes, kWords)) throw py::value_error(*problem);
  return codes;
}

// The scored columns of `n` rows: gender and age band as category codes (-1 where not read) with
// their echoes where not read, the numbers as arrays, the reasons (None where scored). The raw
// score is the caller's own values, numbers as numbers.
py::dict ScoreCases(std::size_t n, const py::object& raw_score, const py::object& gender,
                    const py::object& age_band, const py::object& age, const py::object& level,
                    const quillon::CaseCodes& codes, const py::object& na) {
  quillon::study::RowScorer scorer(codes);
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
  // The reasons as a NumPy object array (None where scored), filled in place.
  const py::object full = py::module_::import("numpy").attr("full");
  py::array errors = full(n, py::none(), "dtype"_a = "object");
  PyObject** error_slots = static_cast<PyObject**>(errors.mutable_data());
  // The echoes, None where the field was read.
  py::array gender_echo = full(n, py::none(), "dtype"_a = "object");
  py::array band_echo = full(n, py::none(), "dtype"_a = "object");
  const auto put = [](py::array& array, std::size_t i, PyObject* value) {
    PyObject** slots = static_cast<PyObject**>(array.mutable_data());
    Py_DECREF(slots[i]);
    slots[i] = value;
  };
  py::array_t<bool> refused(n);
  auto refused_out = refused.mutable_unchecked<1>();
  const double nan = std::nan("");
  for (std::size_t i = 0; i < n; ++i) {
    // Ctrl-C is seen within a few thousand rows; the arrays built so far go with the exception.
    if (i % kRowsBetweenSignalChecks == 0 && PyErr_CheckSignals() != 0) throw py::error_already_set();
    const auto row = static_cast<py::ssize_t>(i);
    const quillon::CaseFields fields{genders.At(i), bands.At(i), ages.At(i), levels.At(i), raw.At(i)};
    const quillon::study::ScoredRow& r = scorer.Score(fields, quillon::IntervalLevel::k95);
    refused_out(row) = !r.error.empty();
    g_out(row) = r.gender ? static_cast<int8_t>(quillon::Index(*r.gender)) : int8_t{-1};
    b_out(row) = r.band ? static_cast<int8_t>(quillon::Index(*r.band)) : int8_t{-1};
    l_out(row) = r.level ? quillon::Percent(*r.level) : 0;
    if (!r.gender) put(gender_echo, i, genders.Echo(i, fields.gender));
    if (!r.band)
      put(band_echo, i, r.band_echo_shows_age ? ages.Echo(i, fields.age) : bands.Echo(i, fields.age_band));
    if (!r.error.empty()) {
      py::str reason(quillon::SanitizedUtf8(r.error));
      Py_DECREF(error_slots[i]);
      error_slots[i] = reason.release().ptr();
      s_out(row) = below_out(row) = at_out(row) = n_out(row) = 0;
      pr_out(row) = lower_out(row) = upper_out(row) = nan;
      continue;
    }
    const quillon::ScoredCase& c = *r.result;
    s_out(row) = r.score;
    below_out(row) = static_cast<int64_t>(c.count_below);
    at_out(row) = static_cast<int64_t>(c.count_at);
    n_out(row) = c.cell_n;
    pr_out(row) = c.pr;
    lower_out(row) = static_cast<double>(c.lower * 100);
    upper_out(row) = static_cast<double>(c.upper * 100);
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

  return out;
}

py::dict NormTable(std::optional<int> level) {
  if (level && *level != 95 && *level != 90) throw py::value_error("level must be 95, 90 or None");
  const quillon::NormTableColumns c =
      quillon::NormTableAsColumns(level ? quillon::IntervalLevelFromPercent(*level) : std::nullopt);
  py::dict out;
  out["gender"] = c.gender;
  out["age_band"] = c.age_band;
  out["score"] = py::array(py::cast(c.score));
  out["level"] = py::array(py::cast(c.level));
  out["count_below"] = py::array(py::cast(c.count_below));
  out["count_at"] = py::array(py::cast(c.count_at));
  out["cell_n"] = py::array(py::cast(c.cell_n));
  out["pr"] = py::array(py::cast(c.pr));
  out["pr_lower"] = py::array(py::cast(c.pr_lower));
  out["pr_upper"] = py::array(py::cast(c.pr_upper));
  return out;
}

std::string Report(const py::object& raw_score, const py::object& gender, const py::object& age_band,
                   const py::object& age, const py::object& level, bool summary,
                   const std::vector<std::string>& notes, const quillon::CaseCodes& codes,
                   const py::object& na) {
  quillon::CaseReader reader(codes);
  // Each value comes as a one-value object column (or None).
  const auto one = [](const py::object& v) { return v; };
  quillon::CaseReading r;
  const Column raw(one(raw_score), "raw_score", na), g(one(gender), "gender", na),
      band(one(age_band), "age_band", na), a(one(age), "age", na), lv(one(level), "level", na);
  for (const Column* c : {&raw, &g, &band, &a, &lv})
    if (c->present() && c->size() != 1)
      throw py::value_error("`" + std::string(c->name()) + "` must be one value");
  reader.ReadCase({g.At(0), band.At(0), a.At(0), lv.At(0), raw.At(0)}, quillon::IntervalLevel::k95, r);
  if (!r.error.empty()) throw py::value_error(quillon::SanitizedUtf8(r.error));
  quillon::ReportSettings settings;
  settings.summary = summary;
  settings.notes = notes;
  std::string text;
  for (const std::string& line : quillon::ComposeReport(quillon::MakeReportInputs(
           quillon::ScoreCase({*r.gender, *r.band}, r.score, *r.level), settings)))
    text += line + "\r\n";
  return text;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "Quillon's scoring core (internal; use the functions of the quillon package).";
  m.attr("__version__") = quillon::kVersion;
  m.attr("GENDERS") = py::make_tuple(quillon::kGenderNames[0], quillon::kGenderNames[1]);
  m.attr("AGE_BANDS") = py::make_tuple(quillon::kAgeBandNames[0], quillon::kAgeBandNames[1], quillon::kAgeBandNames[2]);
  py::list fields;
  for (const quillon::study::ScoredColumn& c : quillon::study::kScoredColumns) fields.append(c.name);
  m.attr("SCORED_FIELDS") = fields;
  m.def("codes", &Codes, py::arg("female"), py::arg("male"), py::arg("band_16_34"), py::arg("band_35_54"),
        py::arg("band_55"), py::arg("na"), py::arg("field_na") = std::map<std::string, std::vector<std::string>>());
  py::class_<quillon::CaseCodes>(m, "CaseCodes");
  m.def("score_cases", &ScoreCases, py::arg("n"), py::arg("raw_score"), py::arg("gender"), py::arg("age_band"),
        py::arg("age"), py::arg("level"), py::arg("codes"), py::arg("na"));
  m.def("norm_table", &NormTable, py::arg("level") = py::none());
  m.def("report", &Report, py::arg("raw_score"), py::arg("gender"), py::arg("age_band"), py::arg("age"),
        py::arg("level"), py::arg("summary"), py::arg("notes"), py::arg("codes"), py::arg("na"));
}
