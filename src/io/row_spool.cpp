/*
 * Rows are gathered in a memory block, and each full block is handed to the writer, which puts it
 * in the scratch file through WriteNow. Rewind hands over the partly filled block, waits for the
 * writer and starts a Reader at offset 0, so it must come between the last put and the first read.
 */
#include "io/row_spool.h"

#include <unistd.h>

#include <cerrno>

#include "io/binary_table.h"

namespace quillon::batch {

RowSpool::~RowSpool() {
  writer_.Wait();  // its thread writes to fd_
  if (fd_ >= 0) ::close(fd_);
}

bool RowSpool::Open() {
  buffer_.resize(kBlock);
  fd_ = OpenScratchFile();
  if (fd_ < 0) error_ = errno;
  return fd_ >= 0;
}

void RowSpool::WriteBlock() {
  // A failed write keeps the first cause; what follows is dropped, as the table fails anyway.
  const std::size_t size = used_;
  if (!error_ && !writer_.Give(buffer_, size)) {
    writer_.Wait();
    error_ = write_error_;
  }
  // With full blocks, giving the third sets in_file_ to 524288 while written_ becomes 786432.
  if (!error_) in_file_ = written_;  // Give waited for the blocks before this one
  if (buffer_.size() < kBlock) buffer_.resize(kBlock);  // the writer's first block back is empty
  written_ += size;
  used_ = 0;
}

bool RowSpool::WriteNow(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, so it is recorded as a full disk.
      write_error_ = n < 0 ? errno : ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void RowSpool::PutLarge(const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // A full block waits here until more bytes come: with 262000 used, 300000 bytes go in as 144,
    // 262144 and 37712.
    if (used_ == kBlock) WriteBlock();
    const std::size_t n = std::min(size, kBlock - used_);
    std::memcpy(buffer_.data() + used_, bytes, n);
    used_ += n;
    bytes += n;
    size -= n;
  }
}

bool RowSpool::Rewind() {
  if (used_) WriteBlock();
  if (!error_ && !writer_.Wait()) error_ = write_error_;
  if (error_) return false;
  in_file_ = written_;
  reading_.emplace(*this, 0);
  return true;
}

bool RowSpool::Reader::ReadBlock() {
  for (;;) {
    // pread leaves the descriptor's own offset alone, so readers disturb neither each other nor
    // the writes.
    const ssize_t n = ::pread(fd_, block_.data(), kBlock, static_cast<off_t>(next_));
    if (n < 0 && errno == EINTR) continue;
    at_ = 0;
    end_ = n > 0 ? static_cast<std::size_t>(n) : 0;
    next_ += end_;
    return n > 0;
  }
}

bool RowSpool::Reader::GetLarge(void* data, std::size_t size) {
  char* bytes = static_cast<char*>(data);
  while (size > 0) {
    // On false, the bytes before the end have already been copied and consumed.
    if (at_ == end_ && !ReadBlock()) return false;
    const std::size_t n = std::min(size, end_ - at_);
    std::memcpy(bytes, block_.data() + at_, n);
    at_ += n;
    bytes += n;
    size -= n;
  }
  return true;
}

}  // namespace quillon::batch
