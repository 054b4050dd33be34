// Replacing a file whole, so that a failed write (a full disk, say) leaves the earlier file as it
// was: the bytes go to a temporary file beside it, which is then renamed over it.
#pragma once

#include <string>
#include <string_view>

namespace quillon {

// Raises std::runtime_error naming the file and the system's reason. An existing file that
// cannot be written to is refused, as a direct write would be.
void ReplaceFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace quillon
