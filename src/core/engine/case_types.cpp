/*
 * Plain integers become enum values only after a range check, so no cast yields a value without an
 * enumerator. The limits are written out here and must change together with the enums.
 */
#include "engine/case_types.h"

namespace quillon {

std::optional<Gender> GenderFromIndex(int index) {
  if (index < 0 || index > 1) return std::nullopt;
  return static_cast<Gender>(index);
}

std::optional<AgeBand> AgeBandFromIndex(int index) {
  if (index < 0 || index > 2) return std::nullopt;
  return static_cast<AgeBand>(index);
}

std::optional<IntervalLevel> IntervalLevelFromIndex(int index) {
  if (index < 0 || index > 1) return std::nullopt;
  return static_cast<IntervalLevel>(index);
}

std::optional<IntervalLevel> IntervalLevelFromPercent(int percent) {
  if (percent == 95) return IntervalLevel::k95;
  if (percent == 90) return IntervalLevel::k90;
  return std::nullopt;
}

}  // namespace quillon
