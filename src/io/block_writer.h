// Blocks of an output written in order by a thread beside the one that fills them, so that
// filling the next overlaps the kernel's copying of the last. The thread that fills them is the
// one every other waits on (it reads a statistics file, or cuts a CSV file into pieces, and
// writes what the workers made in order): what it need not wait for, it should not.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace quillon {

class BlockWriter {
 public:
  // Writes one block; false where it failed (the callback keeps why), after which nothing more
  // is written. Called on the writer's thread, or on the caller's where no thread is to be had.
  using Write = std::function<bool(std::string_view)>;

  explicit BlockWriter(Write write) : write_(std::move(write)) {}
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;
  ~BlockWriter();  // after the block being written

  // The first `size` bytes of `block` go to be written; `block` comes back holding the buffer
  // written before, as large as it was (the caller's to fill again: nothing is cleared). Waits
  // while the block before is still being written. False once a write failed.
  bool Give(std::string& block, std::size_t size);

  // Every block given is written; false where a write failed. What the callback kept is the
  // caller's to read from here on.
  bool Wait();

 private:
  void Run();

  Write write_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
  std::string pending_;     // the block being written: its first pending_size_ bytes
  std::size_t pending_size_ = 0;
  bool busy_ = false;       // pending_ is not yet written
  bool failed_ = false;
  bool stopping_ = false;
  bool alone_ = false;      // no thread to be had: blocks are written as they are given
};

}  // namespace quillon
