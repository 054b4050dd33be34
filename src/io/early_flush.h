// A large file's bytes reach the disk while the rest are still being made: a thread beside the
// writer flushes what was written each time a few megabytes more have come, so that the flush
// before the file is committed finds little left to do. Flushing costs about as long as writing
// the bytes did, and a study's output is written while it is scored, so the two overlap.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace quillon {

class EarlyFlush {
 public:
  explicit EarlyFlush(int fd) : fd_(fd) {}
  EarlyFlush(const EarlyFlush&) = delete;
  EarlyFlush& operator=(const EarlyFlush&) = delete;
  ~EarlyFlush() { Stop(); }

  // `bytes` more were written to the file.
  void Wrote(std::uint64_t bytes);

  // Waits for a flush under way and ends the thread; the error of the first flush that failed,
  // or 0. A failed flush must be told: the kernel reports a lost write only once.
  int Stop();

  // How much is written before a flush is asked for.
  static constexpr std::uint64_t kStep = std::uint64_t{8} << 20;

 private:
  void Run();

  const int fd_;
  std::uint64_t unflushed_ = 0;  // the writer's own count, since it last asked
  std::mutex mutex_;
  std::condition_variable wake_;
  bool wanted_ = false;
  bool stopping_ = false;
  int error_ = 0;
  std::thread thread_;
};

}  // namespace quillon
