// A scratch file of the rows, written and read back in large blocks. A statistics file states
// its number of cases and each text column's width before the data, so its writer keeps the rows
// here until the end; a value costs a copy into the block, not a call into stdio.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/block_writer.h"

namespace quillon::batch {

class RowSpool {
 public:
  RowSpool() = default;
  ~RowSpool();
  RowSpool(const RowSpool&) = delete;
  RowSpool& operator=(const RowSpool&) = delete;

  // A nameless scratch file in the scratch folder; false (errno set) where none can be made.
  bool Open();

  void Put(const void* data, std::size_t size) {
    if (size == 0) return;  // an empty text may come as a null pointer, which memcpy may not take
    if (size > kBlock - used_) {
      PutLarge(data, size);
      return;
    }
    std::memcpy(buffer_.data() + used_, data, size);
    used_ += size;
  }
  void PutByte(unsigned char byte) {
    if (used_ == kBlock) WriteBlock();
    buffer_[used_++] = static_cast<char>(byte);
  }
  // Everything put is in the file and reading starts at its beginning; false where a write
  // failed (then and earlier: error() tells why).
  bool Rewind();

  // The next `size` bytes, or false at the file's end or on a failed read (after Rewind).
  bool Get(void* data, std::size_t size) { return reading_->Get(data, size); }
  int GetByte() { return reading_->GetByte(); }
  bool View(std::size_t size, std::string& scratch, std::string_view& view) {
    return reading_->View(size, scratch, view);
  }

  // The bytes put so far.
  std::uint64_t size() const { return written_ + used_; }
  // The bytes surely in the file, for a Reader beside the writing: those of the blocks before
  // the one the writer was given last, which it had written before it took that one.
  std::uint64_t in_file() const { return in_file_; }

  // Reads the file from `start` with a block of its own, beside other readers: once Rewind has
  // put everything in the file.
  class Reader {
   public:
    Reader(const RowSpool& spool, std::uint64_t start) : fd_(spool.fd_), next_(start) {}
    bool Get(void* data, std::size_t size) {
      if (size <= end_ - at_) {
        if (size) std::memcpy(data, block_.data() + at_, size);
        at_ += size;
        return true;
      }
      return GetLarge(data, size);
    }
    int GetByte() {
      if (at_ == end_ && !ReadBlock()) return -1;
      return static_cast<unsigned char>(block_[at_++]);
    }
    // The next `size` bytes where they lie in the reader's block, or copied into `scratch` where
    // they do not lie whole in it: `view` holds until the next call.
    bool View(std::size_t size, std::string& scratch, std::string_view& view) {
      if (size <= end_ - at_) {
        view = std::string_view(block_.data() + at_, size);
        at_ += size;
        return true;
      }
      scratch.resize(size);
      if (!GetLarge(scratch.data(), size)) return false;
      view = scratch;
      return true;
    }

   private:
    static constexpr std::size_t kBlock = 1 << 16;
    bool ReadBlock();
    bool GetLarge(void* data, std::size_t size);
    int fd_;
    std::uint64_t next_;  // the file's offset of the next block
    std::vector<char> block_ = std::vector<char>(kBlock);
    std::size_t at_ = 0, end_ = 0;
  };

  bool failed() const { return error_ != 0; }
  int error() const { return error_; }  // the errno of the first failure, or 0

 private:
  // Two of them: one filled while the other is written (block_writer.h).
  static constexpr std::size_t kBlock = 1 << 18;
  void PutLarge(const void* data, std::size_t size);
  void WriteBlock();
  bool WriteNow(std::string_view bytes);

  int fd_ = -1;
  std::string buffer_;  // kBlock bytes once open
  std::size_t used_ = 0;          // writing: the bytes in the block
  std::uint64_t written_ = 0;     // writing: the bytes handed to the writer
  std::uint64_t in_file_ = 0;
  std::optional<Reader> reading_;  // from the start, once rewound
  int error_ = 0;
  int write_error_ = 0;  // the writer's, told to error_ once it is waited for
  BlockWriter writer_{[this](std::string_view bytes) { return WriteNow(bytes); }};  // last: it writes until it ends
};

}  // namespace quillon::batch
