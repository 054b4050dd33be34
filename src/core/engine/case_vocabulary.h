// The words every front end speaks of a case: the gender and age-band names a result is written
// with, the cell titles, the thousands grouping, the normal form codes are compared in, and the
// ages the norms stand for. Reading a case is case_reader.h's, its codes case_codes.h's, the
// results result_cache.h's.
#pragma once

#include <string>
#include <string_view>

#include "engine/case_types.h"

namespace quillon {

// The texts a result is written with: "female"/"male", "16-34"/"35-54"/"55+" (by Index()).
inline constexpr const char* kGenderNames[2] = {"female", "male"};
inline constexpr const char* kAgeBandNames[3] = {"16-34", "35-54", "55+"};

// "12,345": the grouping that counts and N are shown with.
std::string WithThousands(long long n);

// "Females aged 16 to 34", "Males aged 55 and above".
std::string CellTitle(Cell cell);

// Lower case (ASCII letters), blanks trimmed and inner runs of blanks made one.
std::string Normalized(std::string_view text);
void NormalizeInto(std::string_view text, std::string& out);
// Blanks and tabs trimmed at both ends.
std::string_view Trimmed(std::string_view text);

// The ages the norms can stand for: from 16 (the youngest sampled) to 120 years; anything above
// is a missing-value code such as 999 or a typing error, never a person.
inline constexpr double kMinAgeYears = 16;
inline constexpr double kMaxAgeYears = 120;

}  // namespace quillon
