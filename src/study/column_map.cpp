/*
 * Finds the column each input field is read from by comparing normalized names, then checks that
 * the fields scoring needs were found. A returned text is the reason for refusal, and the map may
 * then be only partly filled; nullopt means it is complete, with -1 for absent optional fields.
 */
#include "study/column_map.h"

#include "engine/case_vocabulary.h"
#include "text/text_encoding.h"

namespace quillon::study {

std::optional<std::string> MapColumns(const ColumnNames& table, const std::map<std::string, std::string>& column_for,
                                      bool level_given, const OptionWords& words, ColumnMap& map) {
  map.fill(-1);
  const bool stat = table.variables;
  std::vector<std::string> names;
  for (const std::string& h : table.names) names.push_back(Normalized(SanitizedUtf8(h)));
  for (int c = 0; c < kInputFieldCount; ++c) {
    const auto mapped = column_for.find(kInputFieldNames[c]);
    const bool is_mapped = mapped != column_for.end();
    if (is_mapped && Trimmed(mapped->second).empty()) continue;  // --map FIELD=: no column
    // A level column named in column_for is still read, even when a level is given for the run.
    if (c == kLevelField && !is_mapped && level_given) continue;
    const std::string wanted = Normalized(is_mapped ? mapped->second : kInputFieldNames[c]);
    // The scan goes on after a match, so that a second column of the same name is refused.
    // Repeated names that no field asks for pass.
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] != wanted) continue;
      if (map[c] >= 0)
        return stat ? "the variable name \"" + wanted + "\" appears twice (names are compared in any case)"
                    : "the column \"" + wanted + "\" appears twice in the header row";
      map[c] = static_cast<long>(i);
    }
    // A name the user gave must exist; a field looked up by its own name may stay at -1 until the
    // check below.
    if (is_mapped && map[c] < 0)
      return (stat ? "the variable \"" : "the column \"") + mapped->second + "\" " +
             words.mapped(kInputFieldNames[c], mapped->second) +
             (stat ? " is not in the file." + table.variable_list() : " is not in the header row");
  }
  std::string missing;
  for (int c : {kGenderField, kRawScoreField})
    if (map[c] < 0) missing += missing.empty() ? kInputFieldNames[c] : std::string(", ") + kInputFieldNames[c];
  // Either age column is enough, so the two are reported as one entry.
  if (map[kAgeBandField] < 0 && map[kAgeField] < 0)
    missing += missing.empty() ? "age_band (or age)" : ", age_band (or age)";
  if (missing.empty()) return std::nullopt;
  const std::string fields = " (required: gender, raw_score, and age_band or age; optional: id, level, notes; ";
  return stat ? "the file has no variable(s) named " + missing + fields + words.map_hint_variables + ")." +
                    table.variable_list()
              : "the header row lacks the column(s) " + missing + fields + words.map_hint + ")";
}

}  // namespace quillon::study
