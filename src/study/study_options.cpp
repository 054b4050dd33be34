// The options' own rules, by name, shared by every front end: each value checked and put into
// Options.
#include <algorithm>
#include <cctype>
#include <string>

#include "study/study_options.h"
#include "engine/case_codes.h"
#include "study/column_map.h"
#include "study/option_table.h"
#include "text/ascii_case.h"

namespace quillon::study {

namespace {

Problem Bad(const char* option, const std::string& value, const char* why) {
  return Problem{Problem::Kind::kBadValue, option, "", value, why, "", ""};
}

// A delimiter as given: one character, or "tab" / "\t".
std::optional<char> DelimiterArgument(const std::string& text) {
  // The second spelling is a backslash and a t, two characters; the third is the tab itself. The
  // words are compared as given, so "TAB" is refused.
  if (text == "tab" || text == "\\t" || text == "\t") return '\t';
  // Length is counted in bytes, so a character that UTF-8 writes in two is refused. A quote, CR or
  // LF can't part fields, since CSV uses them for quoting and line ends.
  if (text.size() == 1 && text[0] != '"' && text[0] != '\r' && text[0] != '\n') return text[0];
  return std::nullopt;
}

// Empty codes are kept and blanks stay: "f, w" gives "f" and " w", "f," gives "f" and an empty
// code, and an empty list gives one empty code.
std::vector<std::string> SplitCodes(const std::string& list) {
  std::vector<std::string> codes;
  std::string code;
  for (const char c : list + ",") {
    if (c == ',') {
      codes.push_back(code);
      code.clear();
    } else {
      code += c;
    }
  }
  return codes;
}

}  // namespace

// Holds the rules that span several options, so it belongs after the last ApplyOption: options
// arrive one at a time, and a conflict can depend on one that comes later. The first problem found
// is returned.
std::optional<Problem> CheckOptions(const Options& options) {
  for (const auto& [field, header] : options.column_for) {
    const auto& fields = kInputFieldNames;
    if (std::find(std::begin(fields), std::end(fields), field) == std::end(fields))
      return Bad("map", field + "=" + header, "the field must be one of id, gender, age_band, age, raw_score, level, notes");
  }
  if (auto problem = CheckCodes(options.codes)) return problem;
  // An output delimiter left out compares unequal to ',' and passes, since ";" then stands in. A
  // given comma would turn 12,5 into two fields.
  if (options.decimal_comma && options.output_delimiter == ',')
    return Problem{Problem::Kind::kConflict, "decimal-comma", "", ",", "would make the numbers unreadable",
                   "output-delimiter", ""};
  return std::nullopt;
}

namespace apply {

std::optional<Problem> Level(Options& options, const std::string& value) {
  options.level = value == "95" ? IntervalLevel::k95 : IntervalLevel::k90;
  // Set even where the value equals the default of 95, because whether a level was given decides
  // if an unmapped level column is read.
  options.level_given = true;
  return std::nullopt;
}

std::optional<Problem> Summary(Options& options, const std::string& value) {
  options.summary = value == "1";
  return std::nullopt;
}

std::optional<Problem> Map(Options& options, const std::string& value) {
  // The first equals sign splits, so a header may hold more of them: "id=a=b" maps id to "a=b".
  // With "id=" the header is empty, which means no column.
  const auto eq = value.find('=');
  if (eq == std::string::npos) return Bad("map", value, "expected FIELD=HEADER");
  const std::string field = AsciiLowered(value.substr(0, eq));
  if (options.column_for.count(field)) return Problem{Problem::Kind::kGivenTwice, "map", "", field, "", "", ""};
  options.column_for[field] = value.substr(eq + 1);
  return std::nullopt;
}

// A code list given empty is an empty code, which CheckOptions refuses.
std::optional<Problem> Female(Options& options, const std::string& value) {
  // Assigned, so a second list replaces the first, unlike Missing, which adds to what is there.
  options.codes.female = SplitCodes(value);
  return std::nullopt;
}

std::optional<Problem> Male(Options& options, const std::string& value) {
  options.codes.male = SplitCodes(value);
  return std::nullopt;
}

std::optional<Problem> Band16To34(Options& options, const std::string& value) {
  options.codes.band[0] = SplitCodes(value);
  return std::nullopt;
}

std::optional<Problem> Band35To54(Options& options, const std::string& value) {
  options.codes.band[1] = SplitCodes(value);
  return std::nullopt;
}

std::optional<Problem> Band55(Options& options, const std::string& value) {
  options.codes.band[2] = SplitCodes(value);
  return std::nullopt;
}

// FIELD=CODES: codes of one field alone; anything else: codes for every field. Each --na adds.
std::optional<Problem> Missing(Options& options, const std::string& value) {
  const auto eq = value.find('=');
  const std::string field = eq == std::string::npos ? std::string() : AsciiLowered(value.substr(0, eq));
  // A prefix counts as a field name if, once lowered, it holds just lower-case letters and
  // underscores. "age=-9" is the code -9 for age, while "a1=x" and "=x" are whole codes for every
  // field. The cast keeps std::islower defined for bytes above 127.
  const bool per_field = !field.empty() && std::all_of(field.begin(), field.end(), [](char c) {
    return std::islower(static_cast<unsigned char>(c)) || c == '_';
  });
  const std::vector<std::string> codes = SplitCodes(per_field ? value.substr(eq + 1) : value);
  std::vector<std::string>& into = per_field ? options.codes.field_na[field] : options.codes.na;
  into.insert(into.end(), codes.begin(), codes.end());
  return std::nullopt;
}

std::optional<Problem> KeepColumns(Options& options, const std::string& value) {
  options.keep_columns = value == "1";
  return std::nullopt;
}

std::optional<Problem> InputEncoding(Options& options, const std::string& value) {
  const std::string enc = AsciiLowered(value);
  if (enc == "utf-8") options.encoding = Encoding::kUtf8;
  else if (enc == "utf-16") options.encoding = Encoding::kUtf16;
  else if (enc == "cp1252") options.encoding = Encoding::kCp1252;
  else options.encoding = Encoding::kLatin1;
  return std::nullopt;
}

std::optional<Problem> Delimiter(Options& options, const std::string& value) {
  if (!(options.delimiter = DelimiterArgument(value))) return Bad("delimiter", value, "one character, or tab");
  return std::nullopt;
}

std::optional<Problem> OutputDelimiter(Options& options, const std::string& value) {
  if (!(options.output_delimiter = DelimiterArgument(value)))
    return Bad("output-delimiter", value, "one character, or tab");
  // Numbers are written unquoted, so a delimiter that a number can hold would split it.
  if (std::isdigit(static_cast<unsigned char>(*options.output_delimiter)) || *options.output_delimiter == '.')
    return Bad("output-delimiter", value, "a digit or a point would split the numbers; choose another character");
  return std::nullopt;
}

std::optional<Problem> DecimalComma(Options& options, const std::string& value) {
  options.decimal_comma = value == "1";
  return std::nullopt;
}

std::optional<Problem> Crlf(Options& options, const std::string& value) {
  options.crlf = value == "1";
  return std::nullopt;
}

std::optional<Problem> OutputFormat(Options& options, const std::string& value) {
  const std::string format = AsciiLowered(value);
  if (format == "csv") options.format = Format::kCsv;
  else if (format == "jsonl") options.format = Format::kJsonl;
  else if (format == "xlsx") options.format = Format::kXlsx;
  else if (format == "sav") options.format = Format::kSav;
  else options.format = Format::kDta;
  return std::nullopt;
}

}  // namespace apply

std::optional<Problem> ApplyOption(Options& options, const std::string& name, const std::string& value) {
  const StudyOption* option = FindStudyOption(name);
  if (!option) return Problem{Problem::Kind::kUnknownOption, name, "", "", "", "", ""};
  // Must come before the setter runs: Level, the flags, the encoding and the format send a word
  // they don't know to their last branch without complaint.
  if (!TakesValue(*option, value)) return NotAllowed(*option, value);
  // An option may stand in the table without a setter. That is reported after the value check, so
  // a value that is not allowed is named first.
  if (!option->apply) return Problem{Problem::Kind::kNotOfStudy, name, "", "", "", "", ""};
  return option->apply(options, value);
}

}  // namespace quillon::study
