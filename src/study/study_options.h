// The options of scoring a study, as one struct every front end fills from the option table
// (option_table.h): by name and value, each checked where it is taken.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "engine/case_codes.h"
#include "engine/case_types.h"
#include "engine/problem.h"
#include "study/option_words.h"
#include "text/text_encoding.h"

namespace quillon::study {

// The output's form: CSV, JSON lines, an Excel workbook, an SPSS or a Stata data file.
enum class Format { kCsv, kJsonl, kXlsx, kSav, kDta };

struct Options {
  // The level where a row has none of its own; with --table, the only level written when given.
  IntervalLevel level = IntervalLevel::k95;
  bool level_given = false;
  bool summary = false;  // the normative summary in each report

  // Input: which header names a field (id, gender, age_band, age, raw_score, level, notes); a field
  // not mapped is looked for under its own name, and one mapped to "" is read from no column. The
  // level column, when not mapped, is read only where no level was given (level_given).
  std::map<std::string, std::string> column_for;
  CaseCodes codes;  // the study's gender, age-band and missing-value codes
  std::optional<Encoding> encoding;       // nothing: UTF-8, or UTF-16 by its byte order mark
  std::optional<char> delimiter;          // nothing: found from the header row

  // Output.
  Format format = Format::kCsv;
  // Every input column first, as read (a name that clashes with an output column gets the prefix
  // kKeptColumnPrefix), then the output columns.
  bool keep_columns = false;
  std::optional<char> output_delimiter;  // nothing: "," (";" with decimal_comma)
  bool decimal_comma = false;
  bool crlf = false;

  // How messages name the options: the command line's words, or the page's.
  const OptionWords* words = &kCommandLineOptionWords;
  // What the caller's messages begin with ("quillon-batch: "): the program's name is its own.
  std::string message_prefix;

  // Standard error: the summary of refused rows, and a progress line.
  bool quiet = false;
  bool progress = false;          // standard error is a terminal
  std::uint64_t input_size = 0;   // bytes, 0 when unknown

  // The threads a CSV file may be scored on, the reading one included: 0 as many as the machine
  // has (at most five); 1 the caller's alone. Every output is the same byte for byte whatever
  // the number.
  unsigned threads = 0;
};

inline constexpr const char* kKeptColumnPrefix = "input_";

// A usage problem of the options themselves (a code given for both genders, an unknown field in a
// map, a decimal comma with "," between fields), or nothing.
std::optional<Problem> CheckOptions(const Options& options);

// One option by its name in the option table, as every front end takes it: "map" (FIELD=HEADER),
// "female", "male", "band-16-34", "band-35-54", "band-55", "na" (comma-separated codes),
// "encoding", "delimiter", "output-delimiter", "format", "level", and the flags "summary",
// "keep-columns", "decimal-comma", "crlf" ("1"). A usage problem ("--delimiter ab: one
// character, or tab" on the command line), or nothing.
std::optional<Problem> ApplyOption(Options& options, const std::string& name, const std::string& value);

}  // namespace quillon::study
