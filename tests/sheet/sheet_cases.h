// The three cases whose sheets are checked in (expected/*.pdf) and held against every front end:
// a 95% case with a two-line note (umlauts too), a 90% case without one, and a case at the
// scale's top with the normative summary listed. All computed at 2026-12-30 23:50, on A4.
#pragma once

#include <string>
#include <vector>

namespace quillon::sheet_cases {

struct SheetCase {
  const char* file;  // in expected/
  const char* gender;
  const char* age_band;
  double raw_score;
  int level;
  bool summary;
  std::vector<std::string> notes;
};

inline const std::vector<SheetCase>& Cases() {
  static const std::vector<SheetCase> cases = {
      {"female-35-54-17-95-notes.pdf", "female", "35-54", 17, 95, false,
       {"Seen at the clinic; M\xC3\xBCller, follow-up in 3 months", "N\xC3\xA4" "chster Termin: M\xC3\xA4rz"}},
      {"male-16-34-12-90.pdf", "male", "16-34", 12, 90, false, {}},
      {"male-55-25-95-summary.pdf", "male", "55+", 25, 95, true, {}},
  };
  return cases;
}

// A note the standard fonts cannot show, Hebrew and Chinese: its sheet embeds subsets of both
// fallback fonts (the page carries them inside itself).
inline const SheetCase& NonLatinCase() {
  static const SheetCase c{"male-16-34-12-90-hebrew-chinese.pdf", "male", "16-34", 12, 90, false,
                           {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D",
                            "\xE7\x97\x85\xE4\xBA\xBA\xE6\x83\x85\xE5\x86\xB5\xE7\xA8\xB3\xE5\xAE\x9A"}};
  return c;
}

inline constexpr int kYear = 2026, kMonth = 12, kDay = 30, kHour = 23, kMinute = 50;

}  // namespace quillon::sheet_cases
