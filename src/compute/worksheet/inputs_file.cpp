#include "worksheet/inputs_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "io/safe_file.h"

namespace quillon {
namespace {

[[noreturn]] void Fail(const char* what, const std::string& path, const char* reason) {
  throw std::runtime_error(std::string(what) + " " + path + ": " + reason);
}

// mkdir -p with mode 0700 for what it creates. A folder that cannot be made is named with its
// own reason: the write into it would only say that the file's folder does not exist.
void MakeFolders(const std::string& folder) {
  struct stat st {};
  if (folder.empty() || ::stat(folder.c_str(), &st) == 0) return;
  const auto slash = folder.rfind('/');
  if (slash != std::string::npos && slash > 0) MakeFolders(folder.substr(0, slash));
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    Fail("Cannot create the folder", folder, std::strerror(errno));
}

}  // namespace

void ProbeInputsFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return;
  // Only a regular file is opened: a FIFO of that name would block the start until a writer came,
  // and a device is no inputs file.
  if (S_ISDIR(st.st_mode)) Fail("Cannot read the file", path, std::strerror(EISDIR));
  if (!S_ISREG(st.st_mode)) Fail("Cannot read the file", path, "not a regular file");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) Fail("Cannot read the file", path, std::strerror(errno));
  ::close(fd);
}

void DeleteInputsFile(const std::string& path) { ::unlink(path.c_str()); }

void WriteInputsFile(const std::string& path, const std::vector<std::string>& fields) {
  std::string content;
  for (const std::string& field : fields) {
    content += field;
    content += ' ';
  }
  // The user's state folder is created when first needed, private to the user.
  const auto slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) MakeFolders(path.substr(0, slash));
  // Replaced whole: a failed write leaves the earlier file, never none.
  WriteFileSafely(path, content, "Cannot create the file");
}

}  // namespace quillon
