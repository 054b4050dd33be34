/*
 * Searches a study's own codes for the first usage problem. It looks for empty codes, then for
 * clashes between the lists, then at the missing codes of single fields, and last for a gender
 * code that is the other gender's built-in one. Clashes are judged on the Normalized form, while
 * the problem reports the code as it was given.
 */
#include "engine/case_codes.h"

#include <algorithm>
#include <iterator>

#include "engine/case_vocabulary.h"

namespace quillon {

std::optional<Problem> CheckCodes(const CaseCodes& codes) {
  struct Named {
    const std::vector<std::string>* list;
    std::string option;
    std::string field;
  };
  // The positions matter: 0 and 1 are genders, 2 to 4 bands, 5 the general missing codes. The
  // index tests below rely on this order.
  const Named lists[] = {{&codes.female, "female", ""},     {&codes.male, "male", ""},
                         {&codes.band[0], "band-16-34", ""}, {&codes.band[1], "band-35-54", ""},
                         {&codes.band[2], "band-55", ""},    {&codes.na, "na", ""}};
  const auto empty = [](const Named& a) { return Problem{Problem::Kind::kEmptyCode, a.option, a.field, "", "", "", ""}; };
  for (const Named& a : lists)
    for (const std::string& code : *a.list)
      if (Trimmed(code).empty()) return empty(a);
  // One code, two meanings: among the genders, among the bands, or missing and something else.
  const auto clash = [](const Named& a, const Named& b) -> std::optional<Problem> {
    for (const std::string& x : *a.list)
      for (const std::string& y : *b.list)
        if (Normalized(x) == Normalized(y))
          return Problem{Problem::Kind::kCodeTwice, a.option, a.field, x, "", b.option, b.field};
    return std::nullopt;
  };
  for (std::size_t i = 0; i < std::size(lists); ++i)
    for (std::size_t j = i + 1; j < std::size(lists); ++j) {
      // A gender and a band may share a code, since they sit in different fields: 1 for both
      // female and 16-34 passes, 1 for both female and male does not. A general missing code may
      // match none of the lists.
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
      return Problem{Problem::Kind::kNoSuchField, "na", field, field, "", "", ""};
    const Named named{&own, "na", field};
    for (const std::string& code : own)
      if (Trimmed(code).empty()) return empty(named);
    // The range of lists that the field reads: 0 and 1 for gender, 2 to 4 for age_band. For age
    // and raw_score it is empty, so their codes meet no clash test.
    const int from = field == "gender" ? 0 : field == "age_band" ? 2 : 5;
    const int to = field == "gender" ? 2 : field == "age_band" ? 5 : 5;
    for (int i = from; i < to; ++i)
      if (auto problem = clash(lists[i], named)) return problem;
  }
  // CaseReader lets a study's code replace a built-in one, so "m" listed as female would turn all
  // plain m entries into women.
  for (const std::string& code : codes.female) {
    const std::string n = Normalized(code);
    if (n == "m" || n == "male") return Problem{Problem::Kind::kOtherGender, "female", "", code, "", "", ""};
  }
  for (const std::string& code : codes.male) {
    const std::string n = Normalized(code);
    if (n == "f" || n == "female") return Problem{Problem::Kind::kOtherGender, "male", "", code, "", "", ""};
  }
  return std::nullopt;
}

}  // namespace quillon
