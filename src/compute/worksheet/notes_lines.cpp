/*
 * Wraps a note into report lines from its text alone. WrapNoteLines cuts the text at line breaks
 * and hands each paragraph to WrapParagraph, which appends its lines to the one shared vector.
 * Widths are taken by Width after WithoutTrailingBlanks has removed the blanks that take no room.
 */
#include "worksheet/notes_lines.h"

namespace quillon {
namespace {

// The characters of UTF-8 text: a lead byte and its continuation bytes each.
std::size_t Width(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

std::string_view WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

void WrapParagraph(std::string_view paragraph, std::size_t columns, std::vector<std::string>& lines) {
  std::string line;
  // The loop below runs once even for an empty paragraph, so a blank line in the note stays a
  // blank line in the result.
  std::size_t at = 0;
  do {
    // The next piece: blanks alone at the start, else a word and the blanks after it.
    std::size_t end = at;
    while (end < paragraph.size() && paragraph[end] != ' ') ++end;
    while (end < paragraph.size() && paragraph[end] == ' ') ++end;
    const std::string_view piece = paragraph.substr(at, end - at);
    const std::size_t word = Width(WithoutTrailingBlanks(piece));
    // With 5 columns, "ab " and then "cd " stay together: the test sees "ab cd", five characters,
    // though the line then holds six.
    if (!line.empty() && Width(WithoutTrailingBlanks(line + std::string(piece))) > columns) {
      lines.push_back(line);
      line.clear();
    }
    if (word > columns) {
      // Too wide for any line: broken between characters.
      for (std::size_t i = 0; i < piece.size();) {
        std::size_t next = i + 1;
        while (next < piece.size() && (static_cast<unsigned char>(piece[next]) & 0xC0) == 0x80) ++next;
        const std::string_view c = piece.substr(i, next - i);
        // A blank never opens a new line here; the blanks after a broken word hang on its last
        // line.
        if (!line.empty() && c != " " && Width(line) + 1 > columns) {
          lines.push_back(line);
          line.clear();
        }
        line += c;
        i = next;
      }
    } else {
      line += piece;
    }
    at = end;
  } while (at < paragraph.size());
  lines.push_back(line);
}

}  // namespace

std::vector<std::string> WrapNoteLines(std::string_view text, int columns) {
  std::vector<std::string> lines;
  const std::size_t width = columns > 0 ? static_cast<std::size_t>(columns) : 1;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    std::string_view paragraph = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
    WrapParagraph(paragraph, width, lines);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // One empty line goes, no more: "a\n" gives one line, "a\n\n" gives "a" and an empty one.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace quillon
