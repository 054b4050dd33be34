#include "io/stat_names.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "text/ascii_case.h"
#include "text/text_encoding.h"

namespace quillon::batch {
namespace {

const std::set<std::string_view> kSpssReserved = {"all", "and", "by", "eq", "ge", "gt", "le",
                                                  "lt", "ne", "not", "or", "to", "with"};
const std::set<std::string_view> kStataReserved = {
    "_all", "_b", "byte", "_coef", "_cons", "double", "float", "if", "in", "int", "long", "_n",
    "_pi", "_pred", "_rc", "_skip", "strl", "using", "with", "_n", "_N"};

bool Ascii(unsigned char c) { return c < 0x80; }

// The characters of a UTF-8 text (each a byte run; an invalid text was repaired before).
std::vector<std::string_view> Characters(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = 1;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0xF0) n = 4;
    else if (c >= 0xE0) n = 3;
    else if (c >= 0xC0) n = 2;
    n = std::min(n, text.size() - i);
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

// Whether the target takes `c` in a name, first or later. Letters of any script are taken as
// any character beyond ASCII (both packages leave their classes to Unicode).
bool Takes(Format target, std::string_view c, bool first) {
  const auto b = static_cast<unsigned char>(c[0]);
  if (!Ascii(b)) return true;
  if (std::isalpha(b)) return true;
  if (target == Format::kSav) return first ? b == '@' : std::isdigit(b) || std::strchr("._@#$", b);
  return first ? b == '_' : std::isdigit(b) || b == '_';
}

bool Reserved(Format target, const std::string& name) {
  const std::string lowered = AsciiLowered(name);
  if (target == Format::kSav) return kSpssReserved.count(lowered) > 0;
  if (kStataReserved.count(name) || kStataReserved.count(lowered)) return true;
  // Stata reads str1 to str2045 (and str10_x) as a text type.
  return lowered.rfind("str", 0) == 0 && lowered.size() > 3 && std::isdigit(static_cast<unsigned char>(lowered[3]));
}

// The name cut to the target's length: 64 bytes (SPSS) or 32 characters (Stata).
std::string Cut(Format target, std::string_view name, std::size_t room_for_suffix) {
  std::string out;
  std::size_t characters = 0;
  for (std::string_view c : Characters(name)) {
    if (target == Format::kSav ? out.size() + c.size() + room_for_suffix > 64
                               : characters + 1 + room_for_suffix > 32)
      break;
    out += c;
    ++characters;
  }
  return out;
}

}  // namespace

bool StatNames::Taken(const std::string& name) const {
  return taken_.count(target_ == Format::kSav ? AsciiLowered(name) : name) > 0;
}

std::string StatNames::Take(std::string_view wanted_text) {
  const std::string wanted = SanitizedUtf8(wanted_text);
  std::string name;
  bool first = true;
  for (std::string_view c : Characters(wanted)) {
    if (Takes(target_, c, first))
      name += c;
    else if (first && Takes(target_, c, false))
      name.append("v").append(c);
    else
      name.append(first ? "v_" : "_");
    first = false;
  }
  if (name.empty()) name.push_back('v');
  name = Cut(target_, name, 0);
  if (Reserved(target_, name)) {
    if (target_ == Format::kDta && AsciiLowered(name).rfind("str", 0) == 0 && name != "strl" && name != "strL")
      name = Cut(target_, std::string("v_").append(name), 0);
    else
      name = Cut(target_, name, 2).append("_v");
  }
  std::string unique = name;
  for (int n = 2; Taken(unique); ++n) {
    const std::string suffix = std::string("_").append(std::to_string(n));
    unique = Cut(target_, name, suffix.size()).append(suffix);
  }
  taken_.insert(target_ == Format::kSav ? AsciiLowered(unique) : unique);
  return unique;
}

}  // namespace quillon::batch
