#include "io/safe_file.h"

#include "io/early_flush.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace quillon {
namespace {

// Temporary files that a signal handler must remove: fixed storage, since the handler may not
// allocate. A slot's name is complete before the slot is marked used.
constexpr int kSlots = 16;
char g_temp_names[kSlots][PATH_MAX];
volatile sig_atomic_t g_temp_used[kSlots];

// Standard descriptors that were closed when the program started (now on /dev/null).
bool g_standard_closed[3];

constexpr int kHeldSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

int ClaimSlot(const std::string& name) {
  if (name.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (g_temp_used[i]) continue;
    std::memcpy(g_temp_names[i], name.c_str(), name.size() + 1);
    g_temp_used[i] = 1;
    return i;
  }
  return -1;
}

void ReleaseSlot(int slot) {
  if (slot >= 0) g_temp_used[slot] = 0;
}

// The signals that remove temporary files held back while a temporary name comes into being and
// is registered, and while several files are renamed together.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : kHeldSignals) sigaddset(&set, s);
    ::sigprocmask(SIG_BLOCK, &set, &saved_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

extern "C" void RemoveTemporariesAndDie(int signal_number) {
  for (int i = 0; i < kSlots; ++i)
    if (g_temp_used[i]) ::unlink(g_temp_names[i]);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string Folder(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The descriptor that names such as /dev/stdout and /proc/self/fd/3 stand for, or -1.
int OwnDescriptor(const std::string& path) {
  if (path == "-" || path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  if (path == "/dev/stdin") return STDIN_FILENO;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const std::size_t n = std::strlen(prefix);
    if (path.compare(0, n, prefix) != 0 || path.size() == n || path.size() > n + 9) continue;
    int fd = 0;
    for (std::size_t i = n; i < path.size(); ++i) {
      if (path[i] < '0' || path[i] > '9') return -1;
      fd = fd * 10 + (path[i] - '0');
    }
    return fd;
  }
  return -1;
}

// A nameless temporary file is given its name through /proc at the commit; without /proc it
// could never be given one.
bool CanNameNamelessFiles() {
  static const bool can = ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

std::string RandomSuffix() {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(std::rand());
  std::string s;
  for (const unsigned char b : bytes) s += kChars[b % (sizeof kChars - 1)];
  return s;
}

}  // namespace

bool OutputTarget::SameFileAs(const OutputTarget& other) const {
  if (exists != other.exists) return false;
  if (exists) return st.st_dev == other.st.st_dev && st.st_ino == other.st.st_ino;
  return resolved_name == other.resolved_name;
}

OutputTarget ResolveOutputTarget(const std::string& path, const std::string& failure) {
  auto fail = [&](const std::string& reason, int error) -> void {
    throw FileWriteError(failure + " " + path + ": " + reason, error);
  };
  OutputTarget target;
  if (const int fd = OwnDescriptor(path); fd >= 0) {
    static const char* const kStandard[3] = {"standard input", "standard output", "standard error"};
    target.kind = OutputTarget::Kind::kDescriptor;
    target.descriptor = fd;
    if (fd < 3 && g_standard_closed[fd]) fail(std::string(kStandard[fd]) + " is closed", EBADF);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fstat(fd, &target.st) != 0)
      fail("descriptor " + std::to_string(fd) + " is not open", EBADF);
    if ((flags & O_ACCMODE) == O_RDONLY)
      fail((fd < 3 ? std::string(kStandard[fd]) : "descriptor " + std::to_string(fd)) +
               " is not open for writing",
           EBADF);
    target.exists = true;
    return target;
  }

  // Follow the links one at a time, applying the protected-symlinks rule at each: a link in a
  // world-writable sticky folder is followed only when it is ours or the folder owner's.
  std::string file = path;
  for (int hops = 0;; ++hops) {
    if (hops > 40) fail(std::strerror(ELOOP), ELOOP);
    struct stat link {};
    if (::lstat(file.c_str(), &link) != 0) {
      if (errno != ENOENT) fail(std::strerror(errno), errno);
      break;
    }
    if (!S_ISLNK(link.st_mode)) break;
    struct stat folder {};
    if (::stat(Folder(file).c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) &&
        (folder.st_mode & S_IWOTH) && link.st_uid != ::geteuid() && link.st_uid != folder.st_uid)
      fail("the symbolic link " + file +
               " belongs to another user in a shared folder; it is not followed",
           EACCES);
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(file.c_str(), buffer, sizeof buffer - 1);
    if (n < 0) fail(std::strerror(errno), errno);
    const std::string to(buffer, static_cast<std::size_t>(n));
    file = to.front() == '/' ? to : Folder(file) + "/" + to;
  }
  target.file = file;
  target.exists = ::stat(file.c_str(), &target.st) == 0;
  if (!target.exists && errno != ENOENT) fail(std::strerror(errno), errno);
  if (target.exists && S_ISDIR(target.st.st_mode)) fail(std::strerror(EISDIR), EISDIR);
  if (target.exists && !S_ISREG(target.st.st_mode)) {
    target.kind = OutputTarget::Kind::kDirect;
    return target;
  }
  target.kind = OutputTarget::Kind::kReplace;
  if (target.exists) {
    if (::access(file.c_str(), W_OK) != 0) fail(std::strerror(errno), errno);
  } else {
    std::unique_ptr<char, decltype(&std::free)> folder(::realpath(Folder(file).c_str(), nullptr),
                                                       &std::free);
    target.resolved_name = (folder ? std::string(folder.get()) : Folder(file)) + "/" + BaseName(file);
  }
  return target;
}

SafeFile::SafeFile(std::string path, std::string failure)
    : path_(std::move(path)), failure_(std::move(failure)),
      target_(ResolveOutputTarget(path_, failure_)) {
  switch (target_.kind) {
    case OutputTarget::Kind::kDescriptor:
      fd_ = target_.descriptor;
      owns_fd_ = false;
      return;
    case OutputTarget::Kind::kDirect: {
      // Without O_NONBLOCK, opening a FIFO waits for a reader, for ever if none comes.
      fd_ = ::open(target_.file.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
      if (fd_ < 0 && errno == ENXIO && S_ISFIFO(target_.st.st_mode))
        Fail("it is a FIFO and no program is reading from it", ENXIO);
      if (fd_ < 0) Fail(errno);
      const int flags = ::fcntl(fd_, F_GETFL);
      if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
      return;
    }
    case OutputTarget::Kind::kReplace:
      folder_ = Folder(target_.file);
      mode_ = target_.exists ? (target_.st.st_mode & 07777) : NewFileMode();
      OpenTemporary();
      return;
  }
}

SafeFile::~SafeFile() { Abandon(); }

void SafeFile::Fail(int error) const { Fail(std::strerror(error), error); }

void SafeFile::Fail(const std::string& reason, int error) const {
  throw FileWriteError(failure_ + " " + path_ + ": " + reason, error);
}

void SafeFile::OpenTemporary() {
  if (CanNameNamelessFiles()) {
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      nameless_ = true;
      return;
    }
    // File systems without nameless files answer one of these; they get a named one.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      const int error = errno;
      if (error == EROFS || error == ENOENT) Fail(error);
      Fail(std::string(std::strerror(error)) + " (no new file can be made in " + folder_ +
               " to replace the file safely; it was left as it was)",
           error);
    }
  }
  std::string pattern = folder_ + "/.quillon-XXXXXX";
  const SignalsHeld held;
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) {
    const int error = errno;
    if (error == EROFS || error == ENOENT) Fail(error);
    Fail(std::string(std::strerror(error)) + " (no new file can be made in " + folder_ +
             " to replace the file safely; it was left as it was)",
         error);
  }
  temp_ = pattern;
  registry_slot_ = ClaimSlot(temp_);
}

void SafeFile::Write(std::string_view bytes) {
  if (fd_ < 0) Fail(EBADF);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (!replaces()) return;
  if (!early_flush_) early_flush_ = std::make_unique<EarlyFlush>(fd_);
  early_flush_->Wrote(bytes.size());
}

void SafeFile::WriteAt(std::uint64_t at, std::string_view bytes) {
  if (fd_ < 0 || !replaces()) Fail(EBADF);
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (!early_flush_) early_flush_ = std::make_unique<EarlyFlush>(fd_);
  early_flush_->Wrote(bytes.size());
}

void SafeFile::Restart() {
  if (fd_ < 0 || !replaces()) Fail(EBADF);
  if (::ftruncate(fd_, 0) != 0) Fail(errno);
  Seek(0);
}

void SafeFile::Seek(std::uint64_t at) {
  if (fd_ < 0 || !replaces()) Fail(EBADF);
  if (::lseek(fd_, static_cast<off_t>(at), SEEK_SET) < 0) Fail(errno);
}

void SafeFile::Prepare() {
  if (prepared_) return;
  if (fd_ < 0) Fail(EBADF);
  if (!replaces()) {
    prepared_ = true;
    return;
  }
  // The replaced file keeps its owner and group where we may give them (as sed -i does); the
  // group alone where only that is allowed.
  struct stat now {};
  if (target_.exists && ::fstat(fd_, &now) == 0 &&
      (now.st_uid != target_.st.st_uid || now.st_gid != target_.st.st_gid) &&
      ::fchown(fd_, target_.st.st_uid, target_.st.st_gid) != 0 &&
      ::fchown(fd_, static_cast<uid_t>(-1), target_.st.st_gid) != 0) {
    // Neither may be given: the file becomes ours, as a new one would.
  }
  if (::fchmod(fd_, mode_) != 0) Fail(errno);
  if (early_flush_)
    if (const int error = early_flush_->Stop()) Fail(error);
  if (::fsync(fd_) != 0) Fail(errno);
  // A sticky folder lets only the owner of a file (or of the folder) replace it: find that out
  // now, before any target of a set is touched.
  struct stat folder {};
  if (target_.exists && ::stat(folder_.c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) &&
      ::geteuid() != 0 && target_.st.st_uid != ::geteuid() && folder.st_uid != ::geteuid())
    Fail("it belongs to another user in a folder where only a file's owner may replace it", EPERM);
  prepared_ = true;
}

void SafeFile::Name() {
  if (!replaces()) return;
  if (nameless_) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0;; ++attempt) {
      std::string name = folder_ + "/.quillon-" + RandomSuffix();
      if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temp_ = std::move(name);
        registry_slot_ = ClaimSlot(temp_);
        break;
      }
      if (errno != EEXIST || attempt > 100) Fail(errno);
    }
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail(errno);
}

void SafeFile::Publish() {
  if (!replaces()) {
    if (owns_fd_ && fd_ >= 0) {
      const int fd = fd_;
      fd_ = -1;
      if (::close(fd) != 0) Fail(errno);
    }
    return;
  }
  if (::rename(temp_.c_str(), target_.file.c_str()) != 0) Fail(errno);
  ReleaseSlot(registry_slot_);
  registry_slot_ = -1;
  temp_.clear();
}

void SafeFile::Commit() { CommitTogether({this}); }

namespace {

// The folders of a set of files being replaced, each opened once and locked for the renames.
//
// Two runs that replace the same pair of files (an output and its report) must not interleave
// their renames, or the pair left behind could hold one run's output and the other run's report.
// Every commit takes an exclusive flock on each folder it renames into, in one order (device,
// then inode), so commits into a folder follow one another and the last one leaves its whole
// set. Where a file system offers no flock, the renames go ahead unlocked.
//
// After the renames each folder is fsynced: a rename lives in the folder's own blocks, and until
// they reach the disk a power loss can bring the earlier file back.
class FolderGuard {
 public:
  explicit FolderGuard(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
      const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) continue;  // the rename will say what is wrong with the folder
      struct stat st {};
      if (::fstat(fd, &st) != 0 ||
          std::any_of(open_.begin(), open_.end(), [&](const Open& o) {
            return o.dev == st.st_dev && o.ino == st.st_ino;
          })) {
        ::close(fd);
        continue;
      }
      open_.push_back({fd, st.st_dev, st.st_ino, folder});
    }
    std::sort(open_.begin(), open_.end(), [](const Open& a, const Open& b) {
      return std::pair(a.dev, a.ino) < std::pair(b.dev, b.ino);
    });
    for (const Open& o : open_) {
      int result;
      while ((result = ::flock(o.fd, LOCK_EX)) != 0 && errno == EINTR) {
      }
      if (result != 0) unlocked_.push_back(o.folder);
    }
  }
  // The folders that took no lock.
  const std::vector<std::string>& unlocked() const { return unlocked_; }
  ~FolderGuard() {
    for (const Open& o : open_) ::close(o.fd);  // closing the last descriptor releases the lock
  }
  FolderGuard(const FolderGuard&) = delete;
  FolderGuard& operator=(const FolderGuard&) = delete;

  // Flushes every folder's entries to disk; the first folder that fails, with its error.
  std::optional<std::pair<std::string, int>> Sync() const {
    for (const Open& o : open_)
      // EINVAL: a file system that keeps no folder blocks of its own to flush.
      if (::fsync(o.fd) != 0 && errno != EINVAL) return std::pair(o.folder, errno);
    return std::nullopt;
  }

 private:
  struct Open {
    int fd;
    dev_t dev;
    ino_t ino;
    std::string folder;
  };
  std::vector<Open> open_;
  std::vector<std::string> unlocked_;
};

}  // namespace

void CommitTogether(const std::vector<SafeFile*>& files, std::vector<std::string>* unlocked) {
  try {
    for (SafeFile* f : files) f->Prepare();
    std::vector<std::string> folders;
    for (SafeFile* f : files)
      if (f->replaces()) folders.push_back(f->folder_);
    // Taken before signals are held: waiting for another run's commit stays interruptible.
    const FolderGuard guard(folders);
    if (unlocked) *unlocked = guard.unlocked();
    {
      const SignalsHeld held;
      for (SafeFile* f : files) f->Name();
      for (SafeFile* f : files) f->Publish();
    }
    if (const auto failed = guard.Sync())
      throw FileWriteError(files.front()->failure_ + " " + files.front()->path_ +
                               ": the new file is in place, but the folder " + failed->first +
                               " could not be flushed to disk (" + std::strerror(failed->second) +
                               "); a power loss now could bring the earlier file back",
                           failed->second);
  } catch (...) {
    for (SafeFile* f : files) f->Abandon();
    throw;
  }
}

void SafeFile::Abandon() {
  if (early_flush_) early_flush_->Stop();
  if (fd_ >= 0 && owns_fd_) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    ReleaseSlot(registry_slot_);
    registry_slot_ = -1;
    temp_.clear();
  }
}

void WriteFileSafely(const std::string& path, std::string_view bytes, const std::string& failure) {
  SafeFile file(path, failure);
  file.Write(bytes);
  file.Commit();
}

void RemoveTemporaryFilesOnSignals() {
  struct sigaction action {};
  action.sa_handler = RemoveTemporariesAndDie;
  sigemptyset(&action.sa_mask);
  for (const int s : kHeldSignals) sigaddset(&action.sa_mask, s);
  for (const int s : kHeldSignals) ::sigaction(s, &action, nullptr);
}

void OpenClosedStandardDescriptors() {
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one, since those below it are open.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
    g_standard_closed[fd] = true;
  }
}

}  // namespace quillon
