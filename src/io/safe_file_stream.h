// An output stream onto a SafeFile, for writers that produce their bytes as they go (the batch
// tool's outputs). A failed write puts the stream in the bad state at once and keeps the reason.
#pragma once

#include <mutex>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>

#include "io/block_writer.h"
#include "io/positional_output.h"
#include "io/safe_file.h"

namespace quillon {

// The bytes go to the file in blocks, each written by a thread beside the writer while it fills
// the next (block_writer.h). A failed write is known at the next block or the flush, whichever
// comes first: the stream goes bad then, and nothing after it is written.
class SafeFileBuffer : public std::streambuf, public PositionalOutput {
 public:
  explicit SafeFileBuffer(SafeFile& file)
      : file_(file), writer_([this](std::string_view bytes) { return WriteNow(bytes); }) {
    Reset();
  }

  // A file replaced whole takes bytes at their places (positional_output.h); another (standard
  // output, a device) is written as the bytes come and has none.
  bool Available() const override { return file_.replaces(); }
  bool WriteAt(std::uint64_t at, std::string_view bytes) override {
    try {
      file_.WriteAt(at, bytes);
      return true;
    } catch (const FileWriteError&) {
      return false;  // what the stream writes next tells
    }
  }
  bool Restart() override { return Reposition([this] { file_.Restart(); }); }
  bool Resume(std::uint64_t at) override { return Reposition([this, at] { file_.Seek(at); }); }

  // The first write failure's message, if any.
  std::optional<std::string> error() const {
    const std::lock_guard lock(error_mutex_);
    return error_;
  }

 protected:
  int_type overflow(int_type ch) override {
    if (!HandOn()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
    }
    return traits_type::not_eof(ch);
  }
  // Everything in the file, or the stream's failure.
  int sync() override { return HandOn() && writer_.Wait() ? 0 : -1; }

 private:
  // Large enough that a write costs little beside its bytes, small enough for two to cost
  // little memory.
  static constexpr std::size_t kBlock = std::size_t{1} << 16;

  void Reset() {
    if (block_.size() < kBlock) block_.resize(kBlock);
    setp(block_.data(), block_.data() + kBlock);
  }
  bool HandOn() {
    const auto size = static_cast<std::size_t>(pptr() - pbase());
    const bool ok = size == 0 || writer_.Give(block_, size);
    Reset();
    return ok;
  }
  // What the stream holds is written first; a failure is the stream's.
  template <typename Move>
  bool Reposition(Move move) {
    if (!HandOn() || !writer_.Wait()) return false;
    try {
      move();
      return true;
    } catch (const FileWriteError& e) {
      const std::lock_guard lock(error_mutex_);
      if (!error_) error_ = e.what();
      return false;
    }
  }
  bool WriteNow(std::string_view bytes) {
    try {
      file_.Write(bytes);
      return true;
    } catch (const FileWriteError& e) {
      const std::lock_guard lock(error_mutex_);
      error_ = e.what();
      return false;
    }
  }

  SafeFile& file_;
  std::string block_;  // being filled
  mutable std::mutex error_mutex_;
  std::optional<std::string> error_;
  BlockWriter writer_;  // last: its thread writes until it ends
};

// A SafeFile with its stream: write through stream(), then Commit().
class SafeFileStream {
 public:
  explicit SafeFileStream(const std::string& path, const std::string& failure = "cannot write")
      : file_(path, failure), buffer_(file_), stream_(&buffer_) {}

  std::ostream& stream() { return stream_; }
  SafeFile& file() { return file_; }
  std::optional<std::string> error() const { return buffer_.error(); }

  // Writes what is still buffered and makes it the file's content. Raises FileWriteError.
  void Commit() {
    stream_.flush();
    if (buffer_.error()) throw FileWriteError(*buffer_.error(), 0);
    file_.Commit();
  }

 private:
  SafeFile file_;
  SafeFileBuffer buffer_;
  std::ostream stream_;
};

}  // namespace quillon
