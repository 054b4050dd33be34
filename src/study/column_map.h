// The column map: which column of a study's table (a CSV header row's names, or a statistics
// file's variables) each field is read from, by its own name or by the name the study gives it,
// with the reasons a table cannot be read.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "study/option_words.h"

namespace quillon::study {

// The fields a table of cases is read for, in this order.
enum InputField { kIdField, kGenderField, kAgeBandField, kAgeField, kRawScoreField, kLevelField, kNotesField,
                  kInputFieldCount };
inline constexpr const char* kInputFieldNames[kInputFieldCount] = {"id",        "gender", "age_band", "age",
                                                                   "raw_score", "level",  "notes"};

// For each field, the position of its column, or -1 where the table has none.
using ColumnMap = std::array<long, kInputFieldCount>;

struct ColumnNames {
  std::vector<std::string> names;  // the header row's names, or the file's variables' names
  bool variables = false;          // a statistics file's variables
  // " Its variables: pid \"Probandennummer\", …": what a message about a missing variable ends
  // with (made only when needed).
  std::function<std::string()> variable_list;
};

// The columns of the fields, by name in any case with blanks trimmed, or by the names in
// `column_for` (FIELD -> name; an empty name: the field is read from no column). A level given
// for the whole run wins over a column that merely happens to be called "level". Nothing where
// the fields the scoring needs are found, else why not.
std::optional<std::string> MapColumns(const ColumnNames& table, const std::map<std::string, std::string>& column_for,
                                      bool level_given, const OptionWords& words, ColumnMap& map);

}  // namespace quillon::study
