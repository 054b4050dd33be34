// The codes a study gives its fields besides the built-in ones (its genders, age bands and
// missing values), and the check that none of them means two things.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/problem.h"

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

// A usage problem among the codes (an empty code, one code for two meanings), or nothing. The
// lists are named by their options in the option table: "female", "male", "band-16-34",
// "band-35-54", "band-55" and "na" (with a field for a single field's missing codes).
std::optional<Problem> CheckCodes(const CaseCodes& codes);

}  // namespace quillon
