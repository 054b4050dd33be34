// Reading a number as the worksheet's field takes it, with no box and no flag: the one number
// syntax of every front end (the windows, the batch tool, R).
#pragma once

#include <optional>
#include <string_view>

namespace quillon {

// Blanks skipped anywhere, one leading minus, at most one point, digits. Nothing when the text
// breaks it. Time is linear in the length.
std::optional<double> ParseNumber(std::string_view text);

}  // namespace quillon
