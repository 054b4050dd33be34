/*
 * Formats counts and cells for display, and brings text to one comparable form by changing only
 * ASCII capitals, blanks and tabs.
 */
#include "engine/case_vocabulary.h"

namespace quillon {

std::string WithThousands(long long n) {
  const std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out = n < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 12345 gets it at i = 2, and
    // 123 gets none because i = 0 is skipped.
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string CellTitle(Cell cell) {
  static const char* const kTitles[2][3] = {
      {"Females aged 16 to 34", "Females aged 35 to 54", "Females aged 55 and above"},
      {"Males aged 16 to 34", "Males aged 35 to 54", "Males aged 55 and above"}};
  return kTitles[Index(cell.gender)][Index(cell.age_band)];
}

void NormalizeInto(std::string_view s, std::string& out) {
  // Most fields are already plain: lower case, no blanks.
  bool plain = true;
  for (const char c : s)
    if ((c >= 'A' && c <= 'Z') || c == ' ' || c == '\t') {
      plain = false;
      break;
    }
  if (plain) {
    out.assign(s.data(), s.size());
    return;
  }
  // `s` must not view `out`'s own text, which is emptied before `s` is read.
  out.clear();
  for (char c : s) {
    if (c == ' ' || c == '\t') {
      // Leading blanks are dropped and runs shrink to one, leaving at most one at the end for the
      // last loop.
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
}

std::string Normalized(std::string_view s) {
  std::string out;
  NormalizeInto(s, out);
  return out;
}

// The result views the caller's characters and must not outlive them.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace quillon
