/*
 * Looks options up in the constexpr option table, tests a value against an option's list of
 * allowed values and builds the problem that reports a value outside it.
 */
#include "study/option_table.h"

#include <cctype>

namespace quillon::study {

const StudyOption* FindStudyOption(std::string_view name) {
  for (const StudyOption& o : kStudyOptions)
    if (name == o.name) return &o;
  return nullptr;
}

bool TakesValue(const StudyOption& option, std::string_view value) {
  if (!option.allowed) return true;
  const auto same = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts matter: std::tolower is undefined for negative values, which bytes of non-ASCII
    // text can be where char is signed.
    for (std::size_t i = 0; i < a.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
        return false;
    return true;
  };
  for (const char* const* v = option.allowed; *v; ++v)
    if (same(*v, value)) return true;
  return false;
}

Problem NotAllowed(const StudyOption& option, std::string_view value) {
  std::string allowed;
  for (const char* const* v = option.allowed; v && *v; ++v) {
    // v[1] looks one ahead, so " or " comes before the last value only: "utf-8, utf-16, cp1252 or
    // latin1".
    if (v != option.allowed) allowed += v[1] ? ", " : " or ";
    allowed += *v;
  }
  return Problem{Problem::Kind::kNotAllowed, option.name, "", std::string(value), allowed, "", ""};
}

}  // namespace quillon::study
