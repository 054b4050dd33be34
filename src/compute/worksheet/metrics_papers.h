// The checks on the worksheet's numeric field, the process-wide strings and flag, and the program
// folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform_services.h"
#include "text/number_reading.h"

namespace quillon {

extern const std::string ProgramTitle;
extern const std::string InputsFileName;
// The question both windows ask before the program ends.
extern const std::string ExitQuestion;

// Set when the last ParseNumericField met a text that is not a number.
extern bool InputErrorFlag;

constexpr std::size_t kMaxInputLength = 6;
// The most characters the notes box takes (a line break counts as one).
constexpr int kNotesMaxLength = 250;

// The character to pass on, or '\0' to drop the key (after a beep and a warning). A comma
// becomes a point.
char FilterNumericKey(char key, PlatformServices& services);

// The first six characters of a longer text, after a beep and a warning.
std::string LimitInputLength(const std::string& text, PlatformServices& services);

// Converts a non-empty field text: blanks skipped anywhere, one leading minus, one point, digits.
// Anything else sets InputErrorFlag and warns, naming the field by `label`.
double ParseNumericField(const std::string& text, const std::string& label,
                         PlatformServices& services);

// True when 5 <= value <= 25; otherwise warns and answers false.
bool CheckRawScore(const std::string& label, double value, PlatformServices& services);

// The folder of the running executable, without a trailing separator.
std::string GetProgramFolder();

}  // namespace quillon
