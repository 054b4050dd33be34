// The codes a study gives its fields besides the built-in ones (its genders, age bands and
// missing values), and the check that none of them means two things.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

// The codes a study uses besides the built-in ones.
struct CaseCodes {
  std::vector<std::string> female;               // besides f and female
  std::vector<std::string> male;                 // besides m and male
  std::array<std::vector<std::string>, 3> band;  // for 16-34, 35-54 and 55+, besides their spellings
  std::vector<std::string> na;                   // values that mean missing, in any field
  // Values that mean missing in one field alone, by the field's name (gender, age_band, age,
  // raw_score): 9 may be "no answer" for the gender and a valid raw score.
  std::map<std::string, std::vector<std::string>> field_na;
};

// The fields that take missing-value codes of their own.
inline constexpr const char* kMissingCodeFields[] = {"gender", "age_band", "age", "raw_score"};

// What a front end calls the lists of codes in its messages, in its own words: "--female" on the
// command line, "`female`" in Python and R, the form's "Female codes" in the page.
struct CodeListWords {
  const char* lists[6];  // the female, male, 16-34, 35-54 and 55+ codes, the missing codes
  std::string (*field_na)(const std::string& field);  // a single field's missing codes
};
extern const CodeListWords kCommandLineWords;  // --female, ..., --na, --na gender=

// A usage problem among the codes (an empty code, one code for two meanings), or nothing.
std::optional<std::string> CheckCodes(const CaseCodes& codes,
                                      const CodeListWords& words = kCommandLineWords);

}  // namespace quillon
