// Parts of one output made side by side and taken in their order: `make` fills part k's bytes on
// a worker thread, `take` receives them on the calling thread, part 0 first. At most a few parts
// wait at a time, so that memory stays that of a few parts however many there are.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace quillon::batch {

// False from `make` or `take` stops the run (no part after it is taken); the answer is whether
// every part was made and taken.
bool MakePartsInOrder(std::size_t count, unsigned workers,
                      const std::function<bool(std::size_t part, std::string& bytes)>& make,
                      const std::function<bool(std::size_t part, std::string& bytes)>& take);

}  // namespace quillon::batch
