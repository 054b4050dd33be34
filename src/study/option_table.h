// The options of scoring a study, each declared once: its name, kind, allowed values, default and
// help text, where its value goes (the Options field it sets, with its own check), and where the
// other front ends have it (the argument of the Python and R functions, the field of the page's
// study form). quillon-batch's command line and --help are made from this
// table, the page builds its option lines from it, and a test holds the man page, the page's form
// and the Python and R arguments to it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/problem.h"
#include "study/study_options.h"

namespace quillon::study {

// Puts an option's value into Options, or says why it cannot: "--delimiter ab: one character, or
// tab". A flag's value is "1" or "0". The value is one the option allows (TakesValue).
using ApplyValue = std::optional<Problem> (*)(Options& options, const std::string& value);

// Where each option's value goes (study_options.cpp).
namespace apply {
std::optional<Problem> Level(Options&, const std::string&);
std::optional<Problem> Summary(Options&, const std::string&);
std::optional<Problem> Map(Options&, const std::string&);
std::optional<Problem> Female(Options&, const std::string&);
std::optional<Problem> Male(Options&, const std::string&);
std::optional<Problem> Band16To34(Options&, const std::string&);
std::optional<Problem> Band35To54(Options&, const std::string&);
std::optional<Problem> Band55(Options&, const std::string&);
std::optional<Problem> Missing(Options&, const std::string&);
std::optional<Problem> KeepColumns(Options&, const std::string&);
std::optional<Problem> InputEncoding(Options&, const std::string&);
std::optional<Problem> Delimiter(Options&, const std::string&);
std::optional<Problem> OutputDelimiter(Options&, const std::string&);
std::optional<Problem> DecimalComma(Options&, const std::string&);
std::optional<Problem> Crlf(Options&, const std::string&);
std::optional<Problem> OutputFormat(Options&, const std::string&);
}  // namespace apply

enum class OptionKind {
  kFlag,        // on or off
  kValue,       // one value
  kRepeatable,  // a value each time it is given, all kept
};

struct StudyOption {
  const char* name;        // on the command line after "--": "female", "band-16-34"
  const char* letter;      // its one-letter form ("o" for -o), or ""
  OptionKind kind;
  const char* value_name;  // what the value is called in --help ("CODES"), or "" for a flag
  const char* const* allowed;  // the values it takes (nullptr-terminated), or nullptr: any
  const char* default_value;   // as --help states it, or ""
  const char* help;
  const char* argument;    // the argument of the Python and R functions, or "" where they have none
  const char* form_field;  // the page's study form field (its element's id), or "" where it has none
  const char* form_label;  // what the page's messages call that field ("Female codes"), or ""
  // Where the value goes; nullptr for the command line's own options (the files, the input's
  // format, --table, --quiet), which no other front end has.
  ApplyValue apply;
};

inline constexpr const char* kInputFormats[] = {"csv", "sav", "zsav", "por", "dta", "sas7bdat", "xpt", nullptr};
inline constexpr const char* kLevels[] = {"95", "90", nullptr};
inline constexpr const char* kEncodings[] = {"utf-8", "utf-16", "cp1252", "latin1", nullptr};
inline constexpr const char* kPapers[] = {"a4", "letter", nullptr};
inline constexpr const char* kFormats[] = {"csv", "jsonl", "xlsx", "sav", "dta", nullptr};

inline constexpr StudyOption kStudyOptions[] = {
    {"input-format", "", OptionKind::kValue, "FORMAT", kInputFormats, "",
     "the input's format: csv, sav, zsav, por, dta, sas7bdat or xpt (default: known from the "
     "file's content)", "", "", "", nullptr},
    {"table", "", OptionKind::kFlag, "", nullptr, "",
     "write the whole norm table (every cell, score and level) instead of scoring a file",
     "", "", "", nullptr},
    {"output", "o", OptionKind::kValue, "FILE", nullptr, "",
     "write the scored rows here (- or no -o: standard output)", "", "", "", nullptr},
    {"level", "", OptionKind::kValue, "LEVEL", kLevels, "95",
     "interval level where a row has none: 95 (default) or 90", "level", "optLevel", "Interval level", apply::Level},
    {"report", "", OptionKind::kValue, "FILE", nullptr, "",
     "also write a report entry for every row here: its case line and the text report the "
     "results window would hold, or its reason (CR LF line ends); - for standard output",
     "", "optReport", "report for every row", nullptr},
    {"case-sheets", "", OptionKind::kValue, "FILE.pdf", nullptr, "",
     "also write a case sheet for every scored row here (a PDF, one page a case: its case line, "
     "notes, report and chart), with the refused rows and their reasons on the closing page",
     "", "optCaseSheets", "case sheets for every row", nullptr},
    {"paper", "", OptionKind::kValue, "PAPER", kPapers, "",
     "the case sheets' paper: a4 or letter (default: letter where the locale's country uses it, "
     "else a4)", "", "", "", nullptr},
    {"summary", "", OptionKind::kFlag, "", nullptr, "",
     "list the normative summary in each report", "summary", "optSummary", "normative summary", apply::Summary},
    {"map", "", OptionKind::kRepeatable, "FIELD=HEADER", nullptr, "",
     "read FIELD (id, gender, age_band, age, raw_score, level, notes) from the column HEADER "
     "(any case, blanks trimmed); FIELD= reads it from no column; repeatable", "", "map_", "Columns", apply::Map},
    {"female", "", OptionKind::kValue, "CODES", nullptr, "",
     "further codes for female, comma-separated (e.g. w,Frau,1)", "female", "optFemale", "Female codes", apply::Female},
    {"male", "", OptionKind::kValue, "CODES", nullptr, "",
     "further codes for male, comma-separated (e.g. Mann,2)", "male", "optMale", "Male codes", apply::Male},
    {"band-16-34", "", OptionKind::kValue, "CODES", nullptr, "",
     "codes for the age band 16-34, comma-separated (e.g. 1)", "band_16_34", "optBand1", "16-34 codes", apply::Band16To34},
    {"band-35-54", "", OptionKind::kValue, "CODES", nullptr, "",
     "codes for the age band 35-54, comma-separated (e.g. 2)", "band_35_54", "optBand2", "35-54 codes", apply::Band35To54},
    {"band-55", "", OptionKind::kValue, "CODES", nullptr, "",
     "codes for the age band 55+, comma-separated (e.g. 3)", "band_55", "optBand3", "55+ codes", apply::Band55},
    {"na", "", OptionKind::kRepeatable, "CODES", nullptr, "",
     "values that mean missing in every field, comma-separated, compared as text after "
     "trimming (e.g. 999,-99,n/a); FIELD=CODES for one field alone (gender, age_band, age or "
     "raw_score; e.g. gender=9); repeatable. Empty, NA, N/A and . always do", "na", "optNa", "Missing codes", apply::Missing},
    {"keep-columns", "", OptionKind::kFlag, "", nullptr, "",
     "repeat every input column first, as read, then the scoring columns (input names that "
     "clash with them get the prefix input_)", "", "optKeep", "input's columns", apply::KeepColumns},
    {"encoding", "", OptionKind::kValue, "ENCODING", kEncodings, "utf-8",
     "the input's encoding: utf-8 (default), utf-16, cp1252 or latin1", "", "optEncoding", "Encoding", apply::InputEncoding},
    {"delimiter", "", OptionKind::kValue, "CHARACTER", nullptr, "",
     "the input's field delimiter (default: found from the header row)", "", "optDelimiter", "Delimiter", apply::Delimiter},
    {"output-delimiter", "", OptionKind::kValue, "CHARACTER", nullptr, "",
     "the output's field delimiter (default \",\"; \";\" with --decimal-comma); a digit, a point, a "
     "quote, CR or LF is refused", "", "", "", apply::OutputDelimiter},
    {"decimal-comma", "", OptionKind::kFlag, "", nullptr, "",
     "write numbers with a decimal comma (and \";\" between fields)", "", "optDecimalComma", "Decimal comma", apply::DecimalComma},
    {"crlf", "", OptionKind::kFlag, "", nullptr, "", "end output lines with CR LF instead of LF",
     "", "optCrlf", "CR LF line ends", apply::Crlf},
    {"format", "", OptionKind::kValue, "FORMAT", kFormats, "csv",
     "csv (default, or as -o's extension says), jsonl (one JSON object a line), xlsx (an Excel "
     "workbook), sav (SPSS) or dta (Stata); the last three need -o FILE where standard output is a "
     "terminal", "", "optFormat", "Format", apply::OutputFormat},
    {"quiet", "q", OptionKind::kFlag, "", nullptr, "",
     "no summary of refused rows and no progress line on standard error", "", "", "", nullptr},
};

// The option called `name`, or nullptr.
const StudyOption* FindStudyOption(std::string_view name);

// Whether `value` is one the option takes (any value where it lists none); `ignore_case` for
// names such as an encoding.
bool TakesValue(const StudyOption& option, std::string_view value);

// The refusal of a value the option does not take: its detail lists the values it does ("95 or
// 90").
Problem NotAllowed(const StudyOption& option, std::string_view value);

}  // namespace quillon::study
