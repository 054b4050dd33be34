#include "platform/safe_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace quillon {
namespace {

// Temporary files that a signal handler must remove: fixed storage, since the handler may not
// allocate. A slot's name is complete before the slot is marked used.
constexpr int kSlots = 16;
char g_temp_names[kSlots][PATH_MAX];
volatile sig_atomic_t g_temp_used[kSlots];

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

// SIGINT and SIGTERM held back while a temporary file is created and registered, so that none is
// created unseen by the handler.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &set, &saved_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }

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

}  // namespace

SafeFile::SafeFile(std::string path, std::string failure)
    : path_(std::move(path)), failure_(std::move(failure)), target_(path_) {
  if (path_ == "-") {
    fd_ = STDOUT_FILENO;
    owns_fd_ = false;
    return;
  }
  struct stat st {};
  bool exists = ::stat(path_.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) Fail(errno);
  if (exists && S_ISDIR(st.st_mode)) Fail(EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    // A device, FIFO or the like: written as it stands, by the name given (/dev/stdout is a link
    // into /proc that only the kernel's own lookup resolves).
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) Fail(errno);
    return;
  }
  if (exists) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path_.c_str(), nullptr), &std::free);
    if (!real) Fail(errno);
    target_ = real.get();
    if (::access(target_.c_str(), W_OK) != 0) Fail(errno);
    mode_ = st.st_mode & 07777;
  } else {
    // Nothing there, or a link to nothing: follow the links to the name to create.
    for (int hops = 0;; ++hops) {
      if (hops > 40) Fail(ELOOP);
      struct stat link {};
      if (::lstat(target_.c_str(), &link) != 0) {
        if (errno != ENOENT) Fail(errno);
        break;
      }
      if (!S_ISLNK(link.st_mode)) break;
      char buffer[PATH_MAX];
      const ssize_t n = ::readlink(target_.c_str(), buffer, sizeof buffer - 1);
      if (n < 0) Fail(errno);
      const std::string to(buffer, static_cast<std::size_t>(n));
      target_ = to.front() == '/' ? to : Folder(target_) + "/" + to;
    }
    mode_ = NewFileMode();
  }

  std::string pattern = Folder(target_) + "/.quillon-XXXXXX";
  int temp_error = 0;
  {
    const SignalsHeld held;
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    temp_error = errno;
    if (fd_ >= 0) {
      temp_ = pattern;
      registry_slot_ = ClaimSlot(temp_);
      return;
    }
  }
  if (!exists) Fail(temp_error);
  // The folder takes no new file, but the file itself may still be writable: write it in place,
  // emptied only when the first bytes come.
  fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) Fail(errno);
  in_place_ = true;
}

SafeFile::~SafeFile() { Abandon(); }

void SafeFile::Fail(int error) const {
  throw FileWriteError(failure_ + " " + path_ + ": " + std::strerror(error), error);
}

void SafeFile::Write(std::string_view bytes) {
  if (fd_ < 0) Fail(EBADF);
  if (in_place_ && !truncated_) {
    if (::ftruncate(fd_, 0) != 0) Fail(errno);
    truncated_ = true;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

void SafeFile::Commit() {
  if (fd_ < 0) Fail(EBADF);
  if (in_place_ && !truncated_) Write({});
  auto fail_and_abandon = [this](int error) {
    Abandon();
    Fail(error);
  };
  if (!temp_.empty()) {
    if (::fchmod(fd_, mode_) != 0) fail_and_abandon(errno);
    if (::fsync(fd_) != 0) fail_and_abandon(errno);
  } else if (in_place_ && ::fsync(fd_) != 0) {
    fail_and_abandon(errno);
  }
  const int fd = fd_;
  fd_ = -1;
  if (owns_fd_ && ::close(fd) != 0) {
    const int error = errno;
    Abandon();
    Fail(error);
  }
  if (!temp_.empty()) {
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
      const int error = errno;
      Abandon();
      Fail(error);
    }
    ReleaseSlot(registry_slot_);
    registry_slot_ = -1;
    temp_.clear();
  }
}

void SafeFile::Abandon() {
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
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace quillon
