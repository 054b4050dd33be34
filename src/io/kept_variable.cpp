/*
 * Plans how one source variable is written into an SPSS or a Stata file. Storage and width are
 * settled first, because the choice of display format reads both. Where the packages differ, a
 * date's clock and its format come from the same function, so that the numbers written and the
 * format showing them agree. Labels and missing values are then carried over or left out, and what
 * is left out puts the variable's name into the notes, which are later turned into one line a
 * kind.
 */
#include "io/kept_variable.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>

#include "text/text_encoding.h"

namespace quillon::batch {
namespace {

// A display format's width and decimals, where it is a plain fixed-point one: SPSS's and SAS's
// "F8.2" (SAS also "8.2"), Stata's "%8.2f". Stata's general "%9.0g" counts where the variable
// holds whole numbers.
struct Fixed {
  int width = 0;
  int decimals = 0;
};

// True only for a plain fixed-point format, with `fixed` filled; otherwise `fixed` is left as it
// was. SPSS "F8.2" gives 8 and 2, while "DATE11" is refused at its first letter.
bool ParseFixed(const std::string& format, StatPackage package, bool whole, Fixed& fixed) {
  int width = 0, decimals = 0, used = 0;
  char kind = 0;
  if (package == StatPackage::kStata) {
    // %n stores how many characters were read but does not count in sscanf's result, hence 3.
    // Comparing it with the length refuses anything after the letter, such as "%8.2fc".
    if (std::sscanf(format.c_str(), "%%%d.%d%c%n", &width, &decimals, &kind, &used) != 3 ||
        used != static_cast<int>(format.size()))
      return false;
    // The decimals of a general format are no fixed count, so they become 0, which is right for
    // whole numbers alone: "%9.0g" gives 9 and 0.
    if (kind == 'g' && whole) decimals = 0;
    else if (kind != 'f') return false;
  } else {
    const char* at = format.c_str();
    if (*at == 'F' || *at == 'f') ++at;
    else if (package == StatPackage::kSpss || !std::isdigit(static_cast<unsigned char>(*at))) return false;
    if (std::sscanf(at, "%d%n", &width, &used) != 1) return false;
    at += used;
    if (*at == '.') {
      ++at;
      // A point with no digits after it, as in "8.", leaves the decimals at 0.
      if (*at && std::sscanf(at, "%d%n", &decimals, &used) == 1) at += used;
    }
    if (*at) return false;
  }
  if (width < 1 || width > 40 || decimals < 0 || decimals >= width) return false;
  fixed = {width, decimals};
  return true;
}

bool IsWhole(StatStorage storage) {
  return storage == StatStorage::kInt8 || storage == StatStorage::kInt16 || storage == StatStorage::kInt32;
}

StatPackage PackageOf(Format target) { return target == Format::kDta ? StatPackage::kStata : StatPackage::kSpss; }

// A date or time in the target: the clock it counts on and the format nearest to what the
// source's format shows.
struct TargetTime {
  StatClock clock = StatClock::kNone;
  std::string format;
};

// The width given is that without a fraction; the point and the decimals are added to it. TIME
// with 8 and 2 gives "TIME11.2", with 8 and 0 "TIME8".
std::string WithDecimals(const char* name, int width, int decimals) {
  decimals = std::clamp(decimals, 0, 6);
  char out[32];
  if (decimals == 0)
    std::snprintf(out, sizeof out, "%s%d", name, width);
  else
    std::snprintf(out, sizeof out, "%s%d.%d", name, width + 1 + decimals, decimals);
  return out;
}

// Used where the source's package is not the target's. The clock returned says what the written
// numbers must count, so the format is right only for numbers moved onto that clock.
TargetTime TimeInTarget(const StatVariable& v, Format target) {
  const StatClock c = v.clock;
  if (c == StatClock::kNone) return {};
  if (target == Format::kDta) {
    // Months, quarters, weeks and years all become daily dates here, and only the format tells the
    // period. "!" prints the next character as it stands, so "%tdCCYY!Qq" shows 2024Q3.
    if (ClockIsDate(c)) {
      switch (v.shows) {
        case StatShows::kMonth: return {StatClock::kStataDays, "%tdMon_CCYY"};
        case StatShows::kQuarter: return {StatClock::kStataDays, "%tdCCYY!Qq"};
        case StatShows::kWeek: return {StatClock::kStataDays, "%tdCCYY!www"};
        case StatShows::kYear: return {StatClock::kStataDays, "%tdCCYY"};
        default: return {StatClock::kStataDays, "%td"};
      }
    }
    const char* fraction = v.second_decimals == 0 ? "" : v.second_decimals == 1 ? ".s" : v.second_decimals == 2 ? ".ss" : ".sss";
    // Tested before the switch, so that a date with time shown as a time alone gets the time
    // format too.
    if (ClockIsTime(c) || v.shows == StatShows::kTime)
      return {StatClock::kStataMilliseconds, std::string("%tcHH:MM:SS") + fraction};
    switch (v.shows) {
      case StatShows::kDay: return {StatClock::kStataMilliseconds, "%tcDDmonCCYY"};
      case StatShows::kMonth: return {StatClock::kStataMilliseconds, "%tcMon_CCYY"};
      case StatShows::kYear: return {StatClock::kStataMilliseconds, "%tcCCYY"};
      default: break;
    }
    return {StatClock::kStataMilliseconds, *fraction ? std::string("%tcDDmonCCYY_HH:MM:SS") + fraction : "%tc"};
  }
  // SPSS.
  if (c == StatClock::kStataYears) return {StatClock::kNone, "F8.0"};  // no year format: the year itself
  if (ClockIsDate(c)) {
    // A clock that counts weeks, months, halves or quarters decides the format itself, whatever
    // `shows` says; half years are shown by month. For other date clocks `shows` decides.
    switch (c == StatClock::kStataWeeks ? StatShows::kWeek
            : c == StatClock::kStataMonths || c == StatClock::kStataHalves ? StatShows::kMonth
            : c == StatClock::kStataQuarters ? StatShows::kQuarter
                                             : v.shows) {
      case StatShows::kMonth: return {StatClock::kSpssDate, "MOYR8"};
      case StatShows::kQuarter: return {StatClock::kSpssDate, "QYR8"};
      case StatShows::kWeek: return {StatClock::kSpssDate, "WKYR10"};
      default: return {StatClock::kSpssDate, "DATE11"};
    }
  }
  if (ClockIsTime(c)) return {StatClock::kSpssTime, WithDecimals("TIME", 8, v.second_decimals)};
  return {StatClock::kSpssDateTime, WithDecimals("DATETIME", 20, v.second_decimals)};
}

// Needs k.storage and k.width already set. Empty leaves the choice to the writer: for texts from
// another package, and for numbers whose format is not a plain fixed-point one.
std::string TargetFormat(const StatVariable& v, const KeptVariable& k, Format target) {
  const bool text = k.storage == StatStorage::kText;
  if (v.package == PackageOf(target))
    return text && k.width != v.width ? std::string() : v.format;  // a wider text: the default
  if (text) return {};
  if (v.clock != StatClock::kNone) return TimeInTarget(v, target).format;
  Fixed fixed;
  if (!ParseFixed(v.format, v.package, IsWhole(v.storage), fixed)) return {};
  char out[32];
  if (target == Format::kDta)
    std::snprintf(out, sizeof out, "%%%d.%df", fixed.width, fixed.decimals);
  else
    std::snprintf(out, sizeof out, "F%d.%d", fixed.width, fixed.decimals);
  return out;
}

}  // namespace

KeptVariable PlanKeptVariable(const StatVariable& v, Format target, const std::string& name,
                              std::size_t widest, KeptNotes& notes) {
  KeptVariable k;
  const bool text = v.storage == StatStorage::kText;
  const bool dta = target == Format::kDta;
  // Only Stata to Stata keeps the number's own type; every other pairing writes doubles.
  k.storage = text ? StatStorage::kText
                   : dta && v.package == StatPackage::kStata ? v.storage : StatStorage::kDouble;
  // At least one byte, even where every text is empty. A text declared 8 wide whose longest cell
  // has 12 bytes gets 12.
  k.width = text ? std::max<std::size_t>({v.width, widest, 1}) : 0;
  k.long_text = text && dta && v.long_text;
  k.source_clock = v.clock;
  k.clock = v.package == PackageOf(target) ? v.clock : TimeInTarget(v, target).clock;
  k.format = TargetFormat(v, k, target);
  k.display_width = v.display_width;
  k.alignment = v.alignment;
  // With no measure stated, texts and labelled numbers count as categories, other numbers as a
  // scale.
  k.measure = v.measure != StatMeasure::kUnknown ? v.measure
              : text || !v.value_labels.empty() ? StatMeasure::kNominal
                                                 : StatMeasure::kScale;
  for (StatValueLabel label : v.value_labels) {
    label.label = SanitizedUtf8(label.label);
    label.text = SanitizedUtf8(label.text);
    // The tag is looked at first, so that a tagged label never reaches the test of its number
    // below.
    if (label.tag) {
      label.tag = KeptTag(label.tag, target);
      if (!label.tag) {
        notes.Add(KeptNotes::kTaggedMissing, name);
        continue;
      }
    } else if (text && dta) {
      notes.Add(KeptNotes::kTextLabels, name);
      // Stata's labels sit on 32-bit integers: 2.5 and 3000000000 are both left out. NaN fails the
      // first comparison, since it never equals itself, and infinities fail the range.
      continue;
    } else if (!text && dta &&
               (label.number != std::trunc(label.number) || label.number < INT32_MIN || label.number > INT32_MAX)) {
      notes.Add(KeptNotes::kUnlabelledNumbers, name);
      continue;
    }
    k.value_labels.push_back(std::move(label));
  }
  if (dta && !v.missing.empty()) notes.Add(KeptNotes::kUserMissing, name);
  if (!dta)
    for (StatMissing m : v.missing) {
      if (!text) {
        // Bounds move onto the clock the cells are written on, so that they still match them. An
        // infinite bound stays as it is, being no point in time to convert.
        m.lo = std::isinf(m.lo) ? m.lo : OnClock(m.lo, k.source_clock, k.clock);
        m.hi = std::isinf(m.hi) ? m.hi : OnClock(m.hi, k.source_clock, k.clock);
      }
      k.missing.push_back(std::move(m));
    }
  return k;
}

// 'B' becomes 'b' for Stata; a tag that is no letter, such as '_', gives 0. The casts matter
// because the character functions are undefined for negative values.
char KeptTag(char tag, Format target) {
  if (target != Format::kDta || !std::isalpha(static_cast<unsigned char>(tag))) return 0;
  return static_cast<char>(std::tolower(static_cast<unsigned char>(tag)));
}

std::vector<std::string> KeptNotes::Lines(Format target) const {
  const bool dta = target == Format::kDta;
  const char* file = dta ? "a Stata file" : "an SPSS file";
  // Indexed by KeptNotes::Kind, so the order here must follow that enum, and each text must hold
  // VARS, or the replace below throws.
  const char* what[kKindCount] = {
      "has no user-missing values: those declared for VARS are written as plain values",
      "labels whole numbers only: the labels of VARS for other values are left out",
      "labels no texts: the value labels of VARS are left out",
      dta ? "has tagged missing values .a to .z only: those of VARS beyond them are written as system missing"
          : "has no tagged missing values (.a to .z): those of VARS are written as system missing",
      "pads every text with blanks: the blanks that end texts of VARS are not kept"};
  std::vector<std::string> lines;
  for (int kind = 0; kind < kKindCount; ++kind) {
    if (names_[kind].empty()) continue;
    std::string vars;
    for (const std::string& n : names_[kind]) vars += (vars.empty() ? "" : ", ") + n;
    std::string line = std::string(file) + " " + what[kind];
    line.replace(line.find("VARS"), 4, vars);
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace quillon::batch
