// The 80-bit extended type in which the norms and the whole distribution family compute.
#pragma once

#include <limits>

namespace quillon {

// On x86-64 the x87 80-bit type, as the norms were published with. Elsewhere the widest type the
// platform has: IEEE quadruple on ARM64 Linux, double where long double is double (Apple silicon,
// Windows compilers). QUILLON_EXTENDED_DOUBLE builds the double variant on any platform, so that
// it is tested here. The reference table proves each variant prints the same numbers.
#if defined(QUILLON_EXTENDED_DOUBLE)
using Extended = double;
#else
using Extended = long double;
#endif

#if defined(__x86_64__) && !defined(QUILLON_EXTENDED_DOUBLE)
static_assert(std::numeric_limits<Extended>::digits == 64,
              "on x86-64 Quillon computes in the x87 80-bit extended type (64-bit significand)");
#endif
// The error bounds of the fast interval evaluation (engine/fast_mixture.h) assume at least
// double's precision and range.
static_assert(std::numeric_limits<Extended>::digits >= 53 &&
                  std::numeric_limits<Extended>::max_exponent >= 1024,
              "Quillon needs at least double precision");

// The family's one tolerance: the continued fraction's relative step, the quantile search's
// absolute step and Nearly_equal all stop below it.
constexpr Extended kTolerance = 5e-12L;

// The largest 32-bit signed integer: the family's "unbounded" support and parameter limit.
constexpr Extended kUnbounded = 2147483647.0L;

}  // namespace quillon
