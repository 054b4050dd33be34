// The data files of statistics packages (SPSS .sav, .zsav and .por, Stata .dta, SAS .sas7bdat
// and .xpt), read through ReadStat one case at a time. Each cell arrives as the text a researcher
// sees (its value label, or the value written out) and as the value the case reader reads: a
// number as a number, a value label beside its code, and every kind of missing value (system,
// Stata's and SAS's tagged, SPSS's user-defined) as missing.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/stat_variable.h"
#include "text/text_encoding.h"
#include "engine/case_reader.h"

namespace quillon::batch {

enum class InputFormat { kCsv, kSav, kPor, kDta, kSas7bdat, kXpt };

// The most variables a data file may have: more than Stata/MP writes (120,000), and few enough
// that the dictionary stays within a few hundred megabytes (ReadStat keeps about 2.8 KB a
// variable: 100,004 variables peak at 285 MB).
inline constexpr std::size_t kMaxStatVariables = 150000;

// "csv", "sav" (also "zsav"), "por", "dta", "sas7bdat", "xpt"; nothing for any other name.
std::optional<InputFormat> InputFormatFromName(std::string_view name);
// "an SPSS data file (.sav, .zsav)", ...: what a message calls the format.
const char* InputFormatDescription(InputFormat format);
// The format a file's first bytes (at least 1024 where the file has them) show: kCsv when they
// are none of the others'.
InputFormat SniffInputFormat(std::string_view head);

struct StatCell {
  std::string_view display;  // the value label, else the value as text; "" when system missing
  bool display_is_number;    // display is a finite number's text ("." as decimal point)
  CaseValue value;           // a Number (NaN when missing) or a Text ("" when missing)
  // The value as the file stores it, for output files that keep the variable as it was: a
  // user-missing value stays itself, a tagged missing value its letter.
  double stored_number;        // NaN when system missing or a text
  char stored_tag;             // the tagged missing value's letter, or 0
  std::string_view stored_text;  // a text variable's value
  // Where the sink makes numbers' texts itself (MakesNumberTexts): the display is empty and
  // stands for the text of stored_number, a date or time where display_clock is one (IsoTextInto)
  // and it has one, else its shortest text.
  bool display_to_make = false;
  StatClock display_clock = StatClock::kNone;
};

struct SavValue;  // sav_cases.h

// The cells of an SPSS file's cases made from their values as read (sav_cases.h), as the reader
// makes them, on any thread and for as long as it is held: it keeps the variables' value labels,
// missing values and clocks.
class StatCellMaker {
 public:
  virtual ~StatCellMaker() = default;
  // `count` cells from `count` values, with `texts` (one a cell) for the numbers' texts made here.
  // A cell's texts point into the values' texts, into `texts` or into the maker.
  virtual void Make(const SavValue* values, std::size_t count, StatCell* cells, std::string* texts) const = 0;
  // Whether every text of the cells Make makes is valid UTF-8, as the values' texts are (the
  // SPSS file's own reader takes no other): the labels it shows are.
  virtual bool MakesValidUtf8() const { return false; }
};

class StatRowSink {
 public:
  virtual ~StatRowSink() = default;
  // The file's label and notes, before its variables.
  virtual void OnFileInfo(const StatFileInfo& /*info*/) {}
  virtual void OnVariables(const std::vector<StatVariable>& variables) = 0;
  // One case, a cell a variable. False stops the reading.
  virtual bool OnRow(const StatCell* cells, std::size_t count) = 0;
  // Whether the cells' plain numbers may come without their texts (display_to_make), asked once
  // the variables are given: a sink that hands the cases to other threads makes them there.
  virtual bool MakesNumberTexts() const { return false; }
  // Whether the sink takes an SPSS file's cases as their values (OnValues) and makes their cells
  // itself with `maker`, asked once before the first such case. The cases ReadStat reads still
  // come to OnRow, in their order among the others.
  virtual bool TakesValues(const std::shared_ptr<const StatCellMaker>& /*maker*/) { return false; }
  // One case's values, as OnRow takes its cells. The values' texts stand until the next call.
  virtual bool OnValues(const SavValue* /*values*/, std::size_t /*count*/) { return false; }
  // Called now and then with the share of the file read (0 to 1).
  virtual void OnProgress(double /*share*/) {}
};

// How an SPSS file's cases are read: here where this reader is sure to read them as ReadStat
// does (sav_cases.h), or by ReadStat throughout, which the tests hold the first to.
enum class SavCaseReader { kOwnWhereSure, kReadStat };
struct SavCaseReport {
  bool own = false;           // the cases were read here, from the first
  long handed_over_at = -1;   // the case from which ReadStat read on, or -1
};

// Reads the file at `path` as `format` and hands its variables and then its cases to `sink`.
// Returns what went wrong ("…: the file ends before its data is complete"), or nothing. A stop
// asked for by the sink is no error.
// `encoding` (--encoding) is the texts' encoding where the file declares none; where it declares
// one, the file's own holds, and a note says so.
std::optional<std::string> ReadStatFile(const std::string& path, InputFormat format,
                                        StatRowSink& sink,
                                        std::optional<Encoding> encoding = std::nullopt,
                                        std::vector<std::string>* notes = nullptr,
                                        SavCaseReader cases = SavCaseReader::kOwnWhereSure,
                                        SavCaseReport* report = nullptr);

}  // namespace quillon::batch
