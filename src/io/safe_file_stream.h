// An output stream onto a SafeFile, for writers that produce their bytes as they go (the batch
// tool's outputs). A failed write puts the stream in the bad state at once and keeps the reason.
#pragma once

#include <array>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>

#include "io/safe_file.h"

namespace quillon {

class SafeFileBuffer : public std::streambuf {
 public:
  explicit SafeFileBuffer(SafeFile& file) : file_(file) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

  // The first write failure's message, if any.
  const std::optional<std::string>& error() const { return error_; }

 protected:
  int_type overflow(int_type ch) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
    }
    return traits_type::not_eof(ch);
  }
  int sync() override { return Drain() ? 0 : -1; }
  // A block as large as the buffer goes to the file as it is, not copied through the buffer.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n < static_cast<std::streamsize>(buffer_.size())) return std::streambuf::xsputn(s, n);
    if (!Drain()) return 0;
    try {
      file_.Write({s, static_cast<std::size_t>(n)});
    } catch (const FileWriteError& e) {
      error_ = e.what();
      return 0;
    }
    return n;
  }

 private:
  bool Drain() {
    if (error_) return false;
    try {
      file_.Write({pbase(), static_cast<std::size_t>(pptr() - pbase())});
    } catch (const FileWriteError& e) {
      error_ = e.what();
      return false;
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return true;
  }

  SafeFile& file_;
  std::array<char, 1 << 16> buffer_;
  std::optional<std::string> error_;
};

// A SafeFile with its stream: write through stream(), then Commit().
class SafeFileStream {
 public:
  explicit SafeFileStream(const std::string& path, const std::string& failure = "cannot write")
      : file_(path, failure), buffer_(file_), stream_(&buffer_) {}

  std::ostream& stream() { return stream_; }
  SafeFile& file() { return file_; }
  const std::optional<std::string>& error() const { return buffer_.error(); }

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
