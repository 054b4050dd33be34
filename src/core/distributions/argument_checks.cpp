/*
 * Turns a failed comparison or condition into an EArgumentError. Check_bound picks the comparison
 * from the identifier, Fail_if is told the outcome, and both return true whenever they return at
 * all.
 */
#include "distributions/argument_checks.h"

#include <cmath>

#include "text/number_format.h"

namespace quillon {

const std::string& Message_text(int /*identifier*/) {
  static const std::string kEmpty;
  return kEmpty;
}

bool Check_bound(int identifier, Extended value, Extended bound) {
  bool holds = true;
  // Covers 1301 to 1311. The remainder picks the test: 1303 - 1297 = 6 leaves 2, so value < bound;
  // 1302 leaves 1, so value >= bound. A NaN fails all of these comparisons and raises.
  if (identifier >= kMsgParameterLowerBase + 4 && identifier <= kMsgParameterUpperBase + 4 * 3) {
    switch ((identifier - kMsgParameterLowerBase) % 4) {
      case 0: holds = value > bound; break;
      case 1: holds = value >= bound; break;
      case 2: holds = value < bound; break;
      default: break;  // 1300 + 4i: integrality, not a bound
    }
  } else if (identifier == kMsgAtMost) {
    holds = value <= bound;
  }
  if (!holds) throw EArgumentError(Message_text(identifier) + Format_bound(bound));
  return true;
}

std::string Format_bound(Extended x) { return FormatPicture(x); }

bool Fail_if(bool condition, int identifier) {
  if (condition) throw EArgumentError(Message_text(identifier));
  return true;
}

bool Nearly_equal(Extended a, Extended b) { return std::fabs(a - b) < kTolerance; }

bool Is_integer_value(Extended x) {
  return std::fabs(x) < kUnbounded && Nearly_equal(x, std::nearbyint(x));
}

}  // namespace quillon
