/*
 * Fills a temporary file in the target's folder, sets its mode, flushes and closes it, then
 * renames it over the target. Once that file exists, a failed step removes it and throws.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace quillon {
namespace {

[[noreturn]] void Fail(const std::string& path, int error) {
  throw std::runtime_error("Cannot save the file " + path + ": " + std::strerror(error));
}

}  // namespace

void ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists) {
    if (S_ISDIR(existing.st_mode)) Fail(path, EISDIR);
    // A rename needs write permission on the folder, not the file, so a read-only target must be
    // refused here.
    if (::access(path.c_str(), W_OK) != 0) Fail(path, errno);
  }

  std::string pattern = path + ".XXXXXX";
  std::vector<char> temp(pattern.begin(), pattern.end());
  temp.push_back('\0');
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) Fail(path, errno);
  const std::string temp_path(temp.data());
  auto abandon = [&](int error) {
    ::close(fd);
    ::unlink(temp_path.c_str());
    Fail(path, error);
  };

  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      abandon(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  // The replacement keeps the earlier file's permissions; a new file gets the usual ones.
  const mode_t mode = exists ? (existing.st_mode & 07777) : (0666 & ~[] {
    // The umask can be read only by setting it; the second call puts it back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
  }());
  if (::fchmod(fd, mode) != 0) abandon(errno);
  // Flushed before the rename, so that a crash cannot leave the target's name on unwritten data.
  if (::fsync(fd) != 0) abandon(errno);
  // `abandon` would close the descriptor a second time, so this failure cleans up by itself.
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp_path.c_str());
    Fail(path, error);
  }
  if (::rename(temp_path.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp_path.c_str());
    Fail(path, error);
  }
}

}  // namespace quillon
