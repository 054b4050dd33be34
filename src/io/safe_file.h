// The one writer for every file the programs write: the results file, the inputs file and the
// batch tool's outputs.
//
// A regular file is replaced atomically: the bytes go to a temporary file beside it (nameless
// until the commit where the file system allows, a short name otherwise), which is flushed to
// disk and renamed over it, so a failure leaves the earlier file whole. Where no temporary file can
// be made beside the target, the write is refused: a file is never written in place. A symbolic
// link is followed: its target is replaced and the link kept, except a link in a world-writable
// sticky folder (such as /tmp) that belongs neither to us nor to the folder's owner, which is
// refused as the kernel's protected-symlinks rule would. The earlier file's permission bits, owner
// and group are kept; a new file gets 0666 less the umask. /dev/stdout, /dev/stderr, /dev/fd/N and
// /proc/self/fd/N are the process's own descriptors and are written through them, as "-" is. Other
// targets that are not regular files (a device such as /dev/null, a FIFO) are written directly and
// never replaced; a FIFO with no reader is an error, not a wait. An existing file that may not be
// written is refused. No temporary file outlives a failure, nor SIGINT, SIGTERM, SIGHUP or SIGPIPE
// once RemoveTemporaryFilesOnSignals() has run.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

class EarlyFlush;

class FileWriteError : public std::runtime_error {
 public:
  FileWriteError(const std::string& message, int error)
      : std::runtime_error(message), error_(error) {}
  int error() const { return error_; }

 private:
  int error_;
};

// Where the bytes for a path would go, without creating anything.
struct OutputTarget {
  enum class Kind {
    kDescriptor,  // one of the process's own descriptors ("-", /dev/stdout, /dev/fd/N, ...)
    kDirect,      // an existing device or FIFO, written as it stands
    kReplace,     // a regular file, existing or new, replaced whole
  };
  Kind kind = Kind::kReplace;
  int descriptor = -1;  // kDescriptor
  std::string file;     // kDirect and kReplace: the path with every link followed
  bool exists = false;
  struct stat st {};    // the existing file's (or descriptor's) status
  // kReplace of a file that does not exist yet: its absolute name, folders resolved.
  std::string resolved_name;

  // Whether both name one file (same device and inode, or the same name still to be created).
  bool SameFileAs(const OutputTarget& other) const;
};

// Resolves `path` ("-" is standard output) as SafeFile will; failures raise FileWriteError with
// `failure`, the path as given and the reason.
OutputTarget ResolveOutputTarget(const std::string& path,
                                 const std::string& failure = "Cannot save the file");

class SafeFile {
 public:
  // Readies `path` for writing. Failures raise FileWriteError with `failure` (say "Cannot save
  // the file"), the path as given and the reason.
  explicit SafeFile(std::string path, std::string failure = "Cannot save the file");
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;
  // Abandons what was not committed: the temporary file goes, the target stays as it was.
  ~SafeFile();

  void Write(std::string_view bytes);
  // A replaced file's temporary only: bytes at their place; the file emptied, to be written
  // from its start again; the next Write's place. They raise FileWriteError.
  void WriteAt(std::uint64_t at, std::string_view bytes);
  void Restart();
  void Seek(std::uint64_t at);
  // Makes the written bytes the file's content. Nothing changes on failure.
  void Commit();
  void Abandon();

  const std::string& path() const { return path_; }
  const OutputTarget& target() const { return target_; }
  // True when the target is replaced whole at Commit, not written as the bytes come.
  bool replaces() const { return target_.kind == OutputTarget::Kind::kReplace; }

 private:
  friend void CommitTogether(const std::vector<SafeFile*>& files, std::vector<std::string>* unlocked);
  [[noreturn]] void Fail(int error) const;
  [[noreturn]] void Fail(const std::string& reason, int error) const;
  void OpenTemporary();
  // Everything slow that can fail before the renames: the bytes on disk, mode and owner; then
  // whether the target may be replaced.
  void Prepare();
  // A nameless file gets its temporary name, and is renamed over the target; signals are held by
  // the caller, so that the name lasts only between these two steps.
  void Name();
  void Publish();

  std::string path_;
  std::string failure_;
  OutputTarget target_;
  std::string folder_;  // kReplace: the folder of target_.file
  std::string temp_;    // the temporary file's name, once it has one
  bool nameless_ = false;
  int fd_ = -1;
  bool owns_fd_ = true;
  mode_t mode_ = 0;
  int registry_slot_ = -1;
  bool prepared_ = false;
  std::unique_ptr<EarlyFlush> early_flush_;  // a replaced file's, once it is written to
};

// Commits every file, all or none as far as the system allows: each is flushed and checked first,
// then the renames run back to back with SIGINT, SIGTERM, SIGHUP and SIGPIPE held, under an
// exclusive lock on each folder renamed into, so that two commits of the same files never leave
// a mix of both. The folders are flushed to disk after the renames: once this returns, the new
// files survive a power loss. A failure before the renames leaves every target as it was.
// `unlocked` receives each folder whose file system refused the lock (an NFS mount without a lock
// manager, say): there, two commits at once may interleave.
void CommitTogether(const std::vector<SafeFile*>& files, std::vector<std::string>* unlocked = nullptr);

// The whole of `bytes` as the file's content, through SafeFile.
void WriteFileSafely(const std::string& path, std::string_view bytes,
                     const std::string& failure = "Cannot save the file");

// Installs SIGINT, SIGTERM, SIGHUP and SIGPIPE handlers that remove every SafeFile's temporary
// file and then end the process as the signal would have.
void RemoveTemporaryFilesOnSignals();

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so that no file the program
// opens later takes their place. Call first thing in main. A standard descriptor found closed
// stays an error for an output that asks for it.
void OpenClosedStandardDescriptors();

}  // namespace quillon
