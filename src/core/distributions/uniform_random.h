// The family's own uniform generator: L'Ecuyer's combined multiplicative congruential generator
// (P. L'Ecuyer, "Efficient and portable combined random number generators", Comm. ACM 31(6),
// 1988, 742-749), unshuffled, seeded with fixed values at start so that every run repeats.
#pragma once

#include <cstdint>

#include "distributions/extended.h"

namespace quillon {

// A value in the open interval (0, 1); advances the process-wide state.
Extended Uniform_random();

// Puts the process-wide state back where it is at program start (s1 897183450, s2 1841323562).
void Restart_uniform_random();

}  // namespace quillon
