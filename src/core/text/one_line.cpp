/*
 * Escapes control bytes so that text stays on one line, with an optional cut. The cut is made on
 * the raw text before escaping, so an escape is never split and counts as one character.
 */
#include "text/one_line.h"

namespace quillon {
namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

void AppendEscaped(std::string& out, unsigned char c) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 0xf];
}

}  // namespace

std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsControl(c))
      AppendEscaped(out, c);
    else
      out += ch;
  }
  return out;
}

std::string Quoted(std::string_view text) {
  std::size_t characters = 0;
  std::size_t end = 0;
  // A character starts at every byte that is not a UTF-8 continuation byte.
  for (; end < text.size(); ++end) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) continue;
    // Stops at the first byte of character 81, after the last continuation byte of character 80.
    if (characters == kMaxQuotedCharacters) break;
    ++characters;
  }
  std::string out = OneLine(text.substr(0, end));
  if (end < text.size()) out += "\xE2\x80\xA6";  // …
  return out;
}

}  // namespace quillon
