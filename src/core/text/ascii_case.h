// ASCII letters in lower case, whatever the locale: option values, file extensions and names
// compared in any case.
#pragma once

#include <string>
#include <string_view>

namespace quillon {

inline std::string AsciiLowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace quillon
