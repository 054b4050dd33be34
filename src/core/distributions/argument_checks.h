// The distribution family's exception, its message table and the small checks that raise it.
#pragma once

#include <stdexcept>
#include <string>

#include "distributions/extended.h"

namespace quillon {

class EArgumentError : public std::runtime_error {
 public:
  explicit EArgumentError(const std::string& message) : std::runtime_error(message) {}
};

// Message identifiers. 1297 + 4i, 1298 + 4i, 1299 + 4i and 1300 + 4i belong to parameter i.
enum : int {
  kMsgParameterLowerBase = 1297,    // value > lower bound
  kMsgAtLeastBase = 1298,           // value >= bound
  kMsgParameterUpperBase = 1299,    // value < upper bound
  kMsgParameterIntegerBase = 1300,  // value must be whole
  kMsgQuantileLowest = 1302,
  kMsgAtMost = 1315,                // value <= bound
  kMsgNoVariance = 1363,
};

// The text registered under a message identifier. Every text of this system is empty.
const std::string& Message_text(int identifier);

// Raises EArgumentError(text of `identifier` + Format_bound(bound)) when the comparison that the
// identifier names fails; identifiers that name no comparison compare nothing.
bool Check_bound(int identifier, Extended value, Extended bound);

// "0.############" with the process-wide decimal separator.
std::string Format_bound(Extended x);

// Raises EArgumentError(text of `identifier`) when `condition` holds.
bool Fail_if(bool condition, int identifier);

// |a - b| < 5e-12, an absolute tolerance.
bool Nearly_equal(Extended a, Extended b);

// |x| < 2147483647 and x is nearly equal to the nearest whole number.
bool Is_integer_value(Extended x);

}  // namespace quillon
