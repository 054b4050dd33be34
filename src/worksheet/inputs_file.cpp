/*
 * Replaces, probes and deletes one text file through POSIX calls. A write unlinks the old file
 * first, so a later failure leaves it missing or partial, not restored. Errors that are reported
 * go through Fail, which turns an errno value into an exception.
 */
#include "worksheet/inputs_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quillon {
namespace {

[[noreturn]] void Fail(const char* what, const std::string& path, int error) {
  throw std::runtime_error(std::string(what) + " " + path + ": " + std::strerror(error));
}

}  // namespace

void ProbeInputsFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return;
  // Opening a directory with O_RDONLY can succeed, so it is refused here by its type.
  if (S_ISDIR(st.st_mode)) Fail("Cannot read the file", path, EISDIR);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("Cannot read the file", path, errno);
  ::close(fd);
}

void DeleteInputsFile(const std::string& path) { ::unlink(path.c_str()); }

void WriteInputsFile(const std::string& path, const std::vector<std::string>& fields) {
  DeleteInputsFile(path);
  std::string content;
  for (const std::string& field : fields) {
    content += field;
    content += ' ';
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("Cannot create the file", path, errno);
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close() may change errno, so the write's error is kept first.
      const int error = errno;
      ::close(fd);
      Fail("Cannot write the file", path, error);
    }
    // write() may take fewer bytes than asked; the next round resumes after those taken.
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) Fail("Cannot close the file", path, errno);
}

}  // namespace quillon
