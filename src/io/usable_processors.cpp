/*
 * Counts the processors in the calling thread's affinity mask on Linux, and elsewhere or on
 * failure takes the standard library's count, or 1 where that is unknown.
 */
#include "io/usable_processors.h"

#include <cstddef>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace quillon::batch {

unsigned UsableProcessors() {
#if defined(__linux__)
  // A mask as large as the kernel's, however many processors it counts.
  for (std::size_t count = 1024; count <= (std::size_t{1} << 20); count *= 4) {
    // A mask smaller than the kernel's makes the call fail, so each retry is four times larger:
    // 1024, 4096, up to 1048576.
    cpu_set_t* set = CPU_ALLOC(count);
    if (!set) break;
    const std::size_t size = CPU_ALLOC_SIZE(count);
    if (sched_getaffinity(0, size, set) == 0) {
      const int usable = CPU_COUNT_S(size, set);
      CPU_FREE(set);
      if (usable > 0) return static_cast<unsigned>(usable);
      break;
    }
    CPU_FREE(set);
  }
#endif
  const unsigned all = std::thread::hardware_concurrency();
  return all > 0 ? all : 1;
}

}  // namespace quillon::batch
