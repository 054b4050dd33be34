#include "io/early_flush.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quillon {

void EarlyFlush::Wrote(std::uint64_t bytes) {
  unflushed_ += bytes;
  if (unflushed_ < kStep) return;
  unflushed_ = 0;
  {
    const std::lock_guard lock(mutex_);
    if (stopping_) return;
    wanted_ = true;
  }
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      const std::lock_guard lock(mutex_);
      stopping_ = true;  // no thread to be had: the commit's flush does it all
    }
    return;
  }
  wake_.notify_one();
}

int EarlyFlush::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  return error_;
}

void EarlyFlush::Run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return wanted_ || stopping_; });
    if (stopping_) return;
    wanted_ = false;
    lock.unlock();
    int result;
    while ((result = ::fdatasync(fd_)) != 0 && errno == EINTR) {
    }
    const int error = result == 0 ? 0 : errno;
    lock.lock();
    // EINVAL: a file that cannot be flushed (nothing lasting to flush it to); the commit's own
    // flush decides there.
    if (error != 0 && error != EINVAL && error_ == 0) error_ = error;
  }
}

}  // namespace quillon
