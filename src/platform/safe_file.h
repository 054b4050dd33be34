// The one writer for every file the programs write: the results file, the inputs file and the
// batch tool's outputs.
//
// A regular file is replaced atomically: the bytes go to a temporary file beside it (a short name,
// so that any name the file system takes can be saved), which is flushed to disk and renamed over
// it, so a failure leaves the earlier file whole. A symbolic link is followed: its target is
// replaced and the link kept. The earlier file's permission bits are kept; a new file gets 0666
// less the umask. A target that is not a regular file (a device such as /dev/null, a FIFO,
// standard output) is written directly and never replaced. An existing file that may not be
// written is refused. Where the folder refuses a temporary file but the file itself is writable,
// the file is written in place. No temporary file outlives a failure, nor SIGINT or SIGTERM once
// RemoveTemporaryFilesOnSignals() has run.
#pragma once

#include <sys/types.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace quillon {

class FileWriteError : public std::runtime_error {
 public:
  FileWriteError(const std::string& message, int error)
      : std::runtime_error(message), error_(error) {}
  int error() const { return error_; }

 private:
  int error_;
};

class SafeFile {
 public:
  // Readies `path` for writing; "-" is standard output. Failures raise FileWriteError with
  // `failure` (say "Cannot save the file"), the path as given and the system's reason.
  explicit SafeFile(std::string path, std::string failure = "Cannot save the file");
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;
  // Abandons what was not committed: the temporary file goes, the target stays as it was.
  ~SafeFile();

  void Write(std::string_view bytes);
  // Makes the written bytes the file's content. Nothing changes on failure.
  void Commit();
  void Abandon();

  const std::string& path() const { return path_; }
  // The file that is written: the link's target for a link, the path itself otherwise.
  const std::string& target() const { return target_; }
  // True when the target is replaced whole at Commit, not written as the bytes come.
  bool replaces() const { return !temp_.empty(); }

 private:
  [[noreturn]] void Fail(int error) const;

  std::string path_;
  std::string failure_;
  std::string target_;
  std::string temp_;
  int fd_ = -1;
  bool owns_fd_ = true;
  bool in_place_ = false;     // an existing regular file written directly (the folder refused)
  bool truncated_ = false;
  mode_t mode_ = 0;
  int registry_slot_ = -1;
};

// The whole of `bytes` as the file's content, through SafeFile.
void WriteFileSafely(const std::string& path, std::string_view bytes,
                     const std::string& failure = "Cannot save the file");

// Installs SIGINT and SIGTERM handlers that remove every SafeFile's temporary file and then end
// the process as the signal would have.
void RemoveTemporaryFilesOnSignals();

}  // namespace quillon
