/*
 * Steps two congruential generators, whose states s1 and s2 persist between calls, and combines
 * them into one uniform number.
 */
#include "distributions/uniform_random.h"

namespace quillon {
namespace {

constexpr std::int32_t kSeed1 = 897183450;
constexpr std::int32_t kSeed2 = 1841323562;
std::int32_t s1 = kSeed1;
std::int32_t s2 = kSeed2;

}  // namespace

Extended Uniform_random() {
  // The product can reach about 8.6e13, hence the 64-bit arithmetic before the remainder.
  s1 = static_cast<std::int32_t>((40014LL * s1) % 2147483563LL);
  s2 = static_cast<std::int32_t>((40692LL * s2) % 2147483399LL);
  std::int64_t z = static_cast<std::int64_t>(s1) - s2;
  // Keeps z at 1 or more: a difference of -3 becomes 2147483559.
  if (z < 1) z += 2147483562;
  return static_cast<Extended>(z) * 4.656613e-10L;
}

void Restart_uniform_random() {
  s1 = kSeed1;
  s2 = kSeed2;
}

}  // namespace quillon
