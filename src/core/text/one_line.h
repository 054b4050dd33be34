// Text that must stay on one line where it is shown: a message on standard error, a report's
// "Case:" line, a value quoted in a reason. Whatever the input holds, a line break cannot split
// the line (and forge another), and an escape sequence cannot act on the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillon {

// `text` with every C0 control character and DEL written as \xHH ("\x1b", "\x0a"); everything
// else, bytes above 0x7F included, as it stands.
std::string OneLine(std::string_view text);

// How many characters a quoted value keeps before it is cut.
inline constexpr std::size_t kMaxQuotedCharacters = 80;

// A value to quote in a message: as OneLine, and cut after kMaxQuotedCharacters characters (UTF-8
// sequences kept whole) with "…" in place of the rest.
std::string Quoted(std::string_view text);

}  // namespace quillon
