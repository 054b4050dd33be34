#include "engine/case_codes.h"

#include <algorithm>
#include <iterator>

#include "engine/case_vocabulary.h"
#include "text/one_line.h"

namespace quillon {

const CodeListWords kCommandLineWords = {
    {"--female", "--male", "--band-16-34", "--band-35-54", "--band-55", "--na"},
    [](const std::string& field) { return "--na " + field + "="; }};

std::optional<std::string> CheckCodes(const CaseCodes& codes, const CodeListWords& words) {
  struct Named {
    const std::vector<std::string>* list;
    std::string option;
  };
  const Named lists[] = {{&codes.female, words.lists[0]},  {&codes.male, words.lists[1]},
                         {&codes.band[0], words.lists[2]}, {&codes.band[1], words.lists[3]},
                         {&codes.band[2], words.lists[4]}, {&codes.na, words.lists[5]}};
  for (const Named& a : lists)
    for (const std::string& code : *a.list)
      if (Trimmed(code).empty()) return a.option + ": an empty code";
  // One code, two meanings: among the genders, among the bands, or missing and something else.
  const auto clash = [](const Named& a, const Named& b) -> std::optional<std::string> {
    for (const std::string& x : *a.list)
      for (const std::string& y : *b.list)
        if (Normalized(x) == Normalized(y))
          return "the code \"" + Quoted(x) + "\" is given for both " + a.option + " and " + b.option;
    return std::nullopt;
  };
  for (std::size_t i = 0; i < std::size(lists); ++i)
    for (std::size_t j = i + 1; j < std::size(lists); ++j) {
      const bool genders = i < 2 && j < 2, bands = i >= 2 && i < 5 && j >= 2 && j < 5, na = j == 5;
      if (genders || bands || na)
        if (auto problem = clash(lists[i], lists[j])) return problem;
    }
  // A field's own missing codes: a known field, no empty code, none that also reads the field.
  for (const auto& entry : codes.field_na) {
    const std::string& field = entry.first;
    const std::vector<std::string>& own = entry.second;
    if (std::find_if(std::begin(kMissingCodeFields), std::end(kMissingCodeFields),
                     [&field](const char* f) { return field == f; }) == std::end(kMissingCodeFields))
      return words.field_na(Quoted(field)) + ": \"" + Quoted(field) +
             "\" is no field; missing codes of their own are for gender, age_band, age or raw_score";
    const std::string option = words.field_na(field);
    const Named named{&own, option};
    for (const std::string& code : own)
      if (Trimmed(code).empty()) return option + ": an empty code";
    const int from = field == "gender" ? 0 : field == "age_band" ? 2 : 5;
    const int to = field == "gender" ? 2 : field == "age_band" ? 5 : 5;
    for (int i = from; i < to; ++i)
      if (auto problem = clash(lists[i], named)) return problem;
  }
  for (const std::string& code : codes.female) {
    const std::string n = Normalized(code);
    if (n == "m" || n == "male") return "the code \"" + Quoted(code) + "\" already stands for the other gender";
  }
  for (const std::string& code : codes.male) {
    const std::string n = Normalized(code);
    if (n == "f" || n == "female") return "the code \"" + Quoted(code) + "\" already stands for the other gender";
  }
  return std::nullopt;
}

}  // namespace quillon
