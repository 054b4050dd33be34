// The notes' lines as the report takes them: wrapped from the text alone at the notes box's width
// in characters of its monospace font (89 of the desktop's 12-pixel Courier), never by a window's
// layout, so that the same note gives the same report bytes in the desktop program and the page,
// whatever the browser, font, zoom or window width.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillon {

inline constexpr int kNotesColumns = 89;

// Each paragraph (the text between line breaks) wrapped greedily at blanks, a line's trailing
// blanks staying on it (they take no room, as in the box); a word wider than a line is broken
// between characters. Widths count characters (code points of the UTF-8 text). An empty last
// line is dropped.
std::vector<std::string> WrapNoteLines(std::string_view text, int columns = kNotesColumns);

}  // namespace quillon
