// How many processors this process may run on: those of its affinity mask (taskset, a
// container's cpuset), not all the machine has, so that a run confined to one or two starts
// no threads it cannot run and holds no memory for them.
#pragma once

namespace quillon::batch {

unsigned UsableProcessors();  // at least 1

}  // namespace quillon::batch
