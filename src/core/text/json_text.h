// JSON's string form, for the batch tool's JSON lines and the page's answers alike.
#pragma once

#include <string>
#include <string_view>

namespace quillon {

// Appends `text` (UTF-8) as a JSON string: quoted, with the quote, the backslash and every
// control character escaped.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace quillon
