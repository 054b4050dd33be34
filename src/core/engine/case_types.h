// The small domain types of one case: the normative cell and the interval level. Radio-group
// indexes and the batch tool's texts are turned into these once, where they enter the program.
#pragma once

#include <optional>

namespace quillon {

enum class Gender { kFemale = 0, kMale = 1 };
enum class AgeBand { k16To34 = 0, k35To54 = 1, k55AndAbove = 2 };
enum class IntervalLevel { k95 = 0, k90 = 1 };

struct Cell {
  Gender gender = Gender::kFemale;
  AgeBand age_band = AgeBand::k16To34;
};

// The radio groups' item order is the enums' order; -1 (nothing chosen) or any other index gives
// nothing.
std::optional<Gender> GenderFromIndex(int index);
std::optional<AgeBand> AgeBandFromIndex(int index);
std::optional<IntervalLevel> IntervalLevelFromIndex(int index);
// 95 or 90; anything else gives nothing.
std::optional<IntervalLevel> IntervalLevelFromPercent(int percent);

inline int Index(Gender g) { return static_cast<int>(g); }
inline int Index(AgeBand a) { return static_cast<int>(a); }
inline int Index(IntervalLevel l) { return static_cast<int>(l); }
inline int Percent(IntervalLevel l) { return l == IntervalLevel::k90 ? 90 : 95; }

}  // namespace quillon
