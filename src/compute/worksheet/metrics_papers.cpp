/*
 * Holds the worksheet's fixed texts and the checks a raw score goes through, from single keys to
 * the finished number. Refusals are shown through PlatformServices; a field that cannot be read is
 * also recorded in the shared InputErrorFlag, which callers read straight after ParseNumericField.
 */
#include "worksheet/metrics_papers.h"

#include <unistd.h>

#include <climits>
#include <cmath>
#include <stdexcept>

#include "engine/norm_tables.h"
#include "text/number_format.h"

namespace quillon {

const std::string ProgramTitle =
    "Quillon: Conversion of raw scores on the Voksian Scale to percentile ranks";
const std::string InputsFileName = "voks_score.txt";
const std::string ExitQuestion = "Exit from program?";

bool InputErrorFlag = false;

char FilterNumericKey(char key, PlatformServices& services) {
  // A decimal comma is accepted by turning it into a point, so "12,5" is entered as "12.5".
  if (key == ',') key = '.';
  // Codes 8, 9 and 13 are backspace, tab and carriage return, which must pass for editing and
  // moving on to work.
  const bool passes = key == 8 || key == 9 || key == 13 || key == '-' || key == '.' ||
                      (key >= '0' && key <= '9');
  if (passes) return key;
  services.Beep();
  services.ShowWarning("INPUT ERROR\r\rEnter numeric data only.");
  return '\0';
}

// Warns without testing the length, so it is to be called only once the text is too long.
std::string LimitInputLength(const std::string& text, PlatformServices& services) {
  services.Beep();
  services.ShowWarning("Maximum length of input is 6 characters.");
  return text.substr(0, kMaxInputLength);
}

double ParseNumericField(const std::string& text, const std::string& label,
                         PlatformServices& services) {
  const std::optional<double> value = ParseNumber(text);
  // Set on success as well as failure, so an earlier error never lingers into the next parse.
  InputErrorFlag = !value;
  if (!value) {
    services.ShowWarning("INPUT ERROR\r(  " + label + "  " + text +
                         "  )\r\rEnter numeric data only.");
    return 0;
  }
  return *value;
}

bool CheckRawScore(const std::string& label, double value, PlatformServices& services) {
  if (InRawScoreRange(value)) return true;
  services.ShowWarning("INPUT ERROR\r(  " + label + "  " + FormatFixed(value, 3, 3) +
                       "  )\rThe valid range for raw scores on the Voksian Scale (VOKS) is from  5 to 25  ");
  return false;
}

std::string GetProgramFolder() {
  char path[PATH_MAX];
  // readlink adds no terminating null, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) throw std::runtime_error("Cannot find the program's own folder");
  const std::string exe(path, static_cast<std::size_t>(n));
  const auto slash = exe.rfind('/');
  // The separator is dropped: "/opt/q/app" gives "/opt/q", and a program directly in the root
  // folder gives an empty string.
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

}  // namespace quillon
