// The 80-bit extended type in which the norms and the whole distribution family compute.
#pragma once

#include <limits>

namespace quillon {

using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64,
              "Quillon needs the x87 80-bit extended type (64-bit significand) as long double");

}  // namespace quillon
