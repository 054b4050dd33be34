// The 80-bit extended type in which the norms and the whole distribution family compute.
#pragma once

#include <limits>

namespace quillon {

using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64,
              "Quillon needs the x87 80-bit extended type (64-bit significand) as long double");

// The family's one tolerance: the continued fraction's relative step, the quantile search's
// absolute step and Nearly_equal all stop below it.
constexpr Extended kTolerance = 5e-12L;

// The largest 32-bit signed integer: the family's "unbounded" support and parameter limit.
constexpr Extended kUnbounded = 2147483647.0L;

}  // namespace quillon
