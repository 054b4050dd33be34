/*
 * Takes typed input to a checked number in stages: single keys are filtered, the whole field is
 * parsed, then its range is tested, with a warning shown at each refusal. A parse returns its
 * value and reports validity apart, in the shared InputErrorFlag. The program's folder comes from
 * /proc, which ties this code to Linux.
 */
#include "worksheet/metrics_papers.h"

#include <unistd.h>

#include <climits>
#include <cmath>
#include <stdexcept>

#include "text/number_format.h"

namespace quillon {

const std::string ProgramTitle =
    "Quillon: Conversion of raw scores on the Voksian Scale to percentile ranks";
const std::string InputsFileName = "voks_score.txt";

bool InputErrorFlag = false;

// The comma becomes a point before the test, so both work as decimal mark. A minus passes
// anywhere; ParseNumericField checks its place.
char FilterNumericKey(char key, PlatformServices& ui) {
  if (key == ',') key = '.';
  const bool passes = key == 8 || key == 9 || key == 13 || key == '-' || key == '.' ||
                      (key >= '0' && key <= '9');
  if (passes) return key;
  ui.Beep();
  ui.ShowWarning("INPUT ERROR\r\rEnter numeric data only.");
  return '\0';
}

std::string LimitInputLength(const std::string& text, PlatformServices& ui) {
  ui.Beep();
  ui.ShowWarning("Maximum length of input is 6 characters.");
  return text.substr(0, kMaxInputLength);
}

// Each call resets InputErrorFlag, so read it before parsing the next field. Scanning stops at the
// first bad character and the value so far is still returned: "5-" gives 5 with the flag set.
// Empty text gives 0 without an error.
double ParseNumericField(const std::string& text, const std::string& label, PlatformServices& ui) {
  InputErrorFlag = false;
  double value = 0;
  bool negative = false;
  bool after_point = false;
  int decimal_position = 0;
  bool ok = true;
  for (std::size_t i = 0; i < text.size() && ok; ++i) {
    const char c = text[i];
    if (c == ' ') continue;
    if (c == '-') {
      // The index counts skipped spaces too, so " -5" is refused.
      if (i == 0)
        negative = true;
      else
        ok = false;
    } else if (c == '.') {
      if (after_point) {
        ok = false;
      } else {
        after_point = true;
        decimal_position = 1;
      }
    } else if (c >= '0' && c <= '9') {
      const int d = c - '0';
      if (!after_point) {
        value = value * 10 + d;
      } else {
        double power = 1;  // 10^k, exact as a whole number for every k a field can hold
        for (int k = 0; k < decimal_position; ++k) power *= 10;
        // "12.34" becomes 12, then 12 + 3/10, then 12.3 + 4/100.
        value = value + d / power;
        ++decimal_position;
      }
    } else {
      ok = false;
    }
  }
  if (!ok) {
    InputErrorFlag = true;
    ui.ShowWarning("INPUT ERROR\r(  " + label + "  " + text + "  )\r\rEnter numeric data only.");
  }
  return negative ? -value : value;
}

bool CheckRawScore(const std::string& label, double value, PlatformServices& ui) {
  // Fractions within the limits pass: 12.7 is accepted, 4.9 and 25.5 are not.
  if (value >= 5 && value <= 25) return true;
  ui.ShowWarning("INPUT ERROR\r(  " + label + "  " + FormatFixed(value, 3, 3) +
                 "  )\rThe valid range for raw scores on the Voksian Scale (VOKS) is from  5 to 25  ");
  return false;
}

std::string GetProgramFolder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) throw std::runtime_error("Cannot find the program's own folder");
  // readlink() adds no terminating null, so the length comes from its result.
  const std::string exe(path, static_cast<std::size_t>(n));
  const auto slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

std::string InputsFilePath() { return GetProgramFolder() + "/" + InputsFileName; }

}  // namespace quillon
