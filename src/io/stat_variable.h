// A variable of a statistics package's data file as far as another such file can carry it on:
// its storage, display format, value labels, user-missing declarations, measure and alignment,
// and the clock its dates and times count on. Read from SPSS, Stata and SAS files; written into
// SPSS and Stata files and workbooks by the kept columns.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "io/stat_time.h"

namespace quillon::batch {

enum class StatStorage { kInt8, kInt16, kInt32, kFloat, kDouble, kText };
enum class StatMeasure { kUnknown, kNominal, kOrdinal, kScale };
enum class StatAlignment { kUnknown, kLeft, kCenter, kRight };

struct StatValueLabel {
  double number = 0;  // the value of a numeric variable
  std::string text;   // the value of a text variable
  char tag = 0;       // the letter of a tagged missing value (Stata's .a, SAS's .A), else 0
  std::string label;
};

// A user-missing declaration: one value (lo == hi) or a range, of numbers or of texts.
struct StatMissing {
  double lo = 0, hi = 0;
  std::string text_lo, text_hi;
};

// What a data file says of itself: its label and its notes (Stata's notes, SPSS's documents).
struct StatFileInfo {
  std::string label;
  std::vector<std::string> notes;
  std::string declared_encoding;  // the encoding the file names for its texts, or empty
};

struct StatVariable {
  StatPackage package = StatPackage::kSpss;  // whose file it came from
  std::string name;
  std::string label;  // the variable label, or empty
  StatStorage storage = StatStorage::kDouble;
  std::size_t width = 0;  // the bytes a text variable holds
  bool long_text = false; // a Stata strL: its texts are stored apart, of any length
  std::string format;     // as its package writes it: "F8.2", "DATE11", "%td", "%9.0g", "DATE9"
  int display_width = 0;  // 0: not given
  StatMeasure measure = StatMeasure::kUnknown;
  StatAlignment alignment = StatAlignment::kUnknown;
  StatClock clock = StatClock::kNone;  // what a date or time variable's numbers count
  StatShows shows = StatShows::kDay;    // and what its format shows of them
  int second_decimals = 0;
  std::vector<StatValueLabel> value_labels;
  std::vector<StatMissing> missing;
};

}  // namespace quillon::batch
