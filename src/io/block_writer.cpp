#include "io/block_writer.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>

namespace quillon {

BlockWriter::~BlockWriter() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool BlockWriter::Give(std::string& block, std::size_t size) {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable() && !alone_) {
    // The thread takes no signals: one sent to the process goes to a thread that handles it as
    // the program means (the one that commits the outputs holds some back while it renames
    // them; a thread that took them meanwhile would remove the files half-way).
    sigset_t all, saved;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &saved);
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      alone_ = true;  // a limit on the user's threads: the caller writes
    }
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  }
  if (alone_) {
    if (failed_) return false;
    lock.unlock();
    const bool ok = write_(std::string_view(block).substr(0, size));
    lock.lock();
    failed_ = !ok;
    return ok;
  }
  changed_.wait(lock, [this] { return !busy_; });
  if (failed_) return false;
  pending_.swap(block);
  pending_size_ = size;
  busy_ = true;
  lock.unlock();
  changed_.notify_all();
  return true;
}

bool BlockWriter::Wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  return !failed_;
}

void BlockWriter::Run() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return busy_ || stopping_; });
    if (!busy_) return;  // stopping, with nothing left to write
    const bool skip = failed_;
    lock.unlock();
    const bool ok = !skip && write_(std::string_view(pending_).substr(0, pending_size_));
    lock.lock();
    if (!ok) failed_ = true;
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace quillon
