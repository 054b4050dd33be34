// The threads a run starts follow the processors it may run on: a run confined to a few (taskset,
// a container's cpuset) must not start threads, and hold their memory, for the machine's others.
#include "io/usable_processors.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace quillon::batch {
namespace {

TEST(UsableProcessors, CountsTheAffinityMaskNotTheMachine) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(UsableProcessors(), static_cast<unsigned>(CPU_COUNT(&all)));
  EXPECT_LE(UsableProcessors(), std::thread::hardware_concurrency());
  // Confined to one of its own processors, then to two (where it has two), it counts those alone.
  std::vector<int> own;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &all)) own.push_back(c);
  ASSERT_FALSE(own.empty());
  for (std::size_t count = 1; count <= std::min<std::size_t>(2, own.size()); ++count) {
    cpu_set_t some;
    CPU_ZERO(&some);
    for (std::size_t k = 0; k < count; ++k) CPU_SET(own[k], &some);
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    EXPECT_EQ(UsableProcessors(), count);
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(UsableProcessors(), static_cast<unsigned>(CPU_COUNT(&all)));
}

}  // namespace
}  // namespace quillon::batch
