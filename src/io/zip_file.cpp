#include "io/zip_file.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <system_error>
#include <thread>

#include <cerrno>
#include <cstring>

#include "io/usable_processors.h"

namespace quillon::batch {
namespace {

constexpr std::size_t kBlock = 64 << 10;  // the archive reaches its file a block at a time
// A member is deflated 128 KiB at a time, each piece with the 32 KiB before it as its dictionary
// (all deflate can refer back to). Pieces twice as long make the sheet 0.2% smaller and hold
// 1 MB more while the threads deflate them.
constexpr std::size_t kPiece = 128 << 10;
constexpr std::size_t kDictionary = 32 << 10;
constexpr std::uint32_t kFar = 0xFFFFFFFF;  // a 32-bit field whose value is in the Zip64 record
constexpr std::uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01, the earliest a zip holds

void Le(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
std::uint32_t Narrow(std::uint64_t value) { return value >= kFar ? kFar : static_cast<std::uint32_t>(value); }

}  // namespace

// A thread's igzip stream and the room its level works in (its hash table and the symbols of a
// block), made once for all the pieces the thread deflates. For pieces of 128 KiB the small room
// gives the default room's bytes, in a third of its memory.
struct ZipFile::Deflater {
  static constexpr std::uint32_t kLevel = 1;
  static constexpr std::size_t kRoom = ISAL_DEF_LVL1_SMALL;
  isal_zstream stream{};
  std::unique_ptr<std::uint8_t[]> room{new std::uint8_t[kRoom]};
};

namespace {

// One piece deflated alone: a raw stream that ends at a byte's bound (a sync flush), so that the
// pieces one after the other are the member's stream, or its end (the last piece). The bytes go
// straight into the result, whose room stays for the next piece, and grows where a piece that
// does not compress takes more than the room had.
void DeflatePiece(isal_zstream& s, std::uint8_t* level_room, std::string_view piece, std::string_view dictionary,
                  bool last, ZipFile::Deflated& d) {
  d.size = piece.size();
  d.error = 0;
  d.bytes = {};
  isal_deflate_init(&s);
  s.level = ZipFile::Deflater::kLevel;
  s.level_buf = level_room;
  s.level_buf_size = ZipFile::Deflater::kRoom;
  s.gzip_flag = IGZIP_DEFLATE;
  s.flush = SYNC_FLUSH;
  s.end_of_stream = last ? 1 : 0;
  if (!dictionary.empty() &&
      isal_deflate_set_dict(&s, reinterpret_cast<std::uint8_t*>(const_cast<char*>(dictionary.data())),
                            static_cast<std::uint32_t>(dictionary.size())) != COMP_OK) {
    d.error = EINVAL;
    return;
  }
  // Stored blocks at worst: five bytes of header for each 64 KiB, and the flush's own.
  const std::size_t bound = piece.size() + (piece.size() >> 12) + 64;
  if (d.room_size < bound) {
    d.room.reset(new char[bound]);  // not filled: see Deflated
    d.room_size = bound;
  }
  s.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(piece.data()));
  s.avail_in = static_cast<std::uint32_t>(piece.size());
  std::size_t used = 0;
  while (true) {
    s.next_out = reinterpret_cast<std::uint8_t*>(d.room.get()) + used;
    s.avail_out = static_cast<std::uint32_t>(d.room_size - used);
    if (isal_deflate(&s) != COMP_OK) {
      d.error = EINVAL;
      return;
    }
    used = d.room_size - s.avail_out;
    if (s.avail_out > 0) break;  // the piece and its flush are all out
    std::unique_ptr<char[]> larger(new char[2 * d.room_size]);
    std::memcpy(larger.get(), d.room.get(), used);
    d.room = std::move(larger);
    d.room_size *= 2;
  }
  const bool ended = last ? s.internal_state.state == ZSTATE_END : s.internal_state.state == ZSTATE_NEW_HDR;
  if (s.avail_in != 0 || !ended) d.error = EINVAL;
  d.bytes = std::string_view(d.room.get(), used);
  d.crc = crc32_gzip_refl(0, reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size());
}

}  // namespace

ZipFile::ZipFile(int fd) : ZipFile(fd, std::clamp<std::size_t>(UsableProcessors(), 1, 3)) {}

ZipFile::ZipFile(int fd, std::size_t threads)
    : fd_(fd), in_flight_(std::max<std::size_t>(threads, 1) + 1), no_threads_(threads == 0), out_(kBlock) {}

ZipFile::~ZipFile() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void ZipFile::Run(Deflater* deflater, Job& job) {
  std::size_t size = 0;
  for (const Span& span : job.spans) size += span.size;
  job.result.size = size - job.dictionary;
  try {
    job.gathered.clear();
    job.gathered.reserve(size);
    for (const Span& span : job.spans) job.gathered.append(span.data, span.size);
  } catch (const std::bad_alloc&) {
    deflater = nullptr;
  }
  {
    const std::lock_guard lock(mutex_);
    for (const Span& span : job.spans) --span.input->readers;
  }
  if (!deflater) {
    job.result.error = ENOMEM;
    return;
  }
  const std::string_view gathered(job.gathered);
  try {
    DeflatePiece(deflater->stream, deflater->room.get(), gathered.substr(job.dictionary),
                 gathered.substr(0, job.dictionary), job.last, job.result);
  } catch (const std::bad_alloc&) {
    job.result.error = ENOMEM;
  }
}

namespace {
std::unique_ptr<ZipFile::Deflater> NewDeflater() {
  try {
    return std::make_unique<ZipFile::Deflater>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
}  // namespace

void ZipFile::DeflateHere(Job& job) {
  const std::unique_ptr<Deflater> deflater = NewDeflater();
  Run(deflater.get(), job);
  job.done = true;
}

void ZipFile::Deflate() {
  const std::unique_ptr<Deflater> deflater = NewDeflater();
  std::unique_lock lock(mutex_);
  while (true) {
    work_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    if (stopping_) break;
    Job* job = waiting_.front();
    waiting_.pop_front();
    lock.unlock();
    Run(deflater.get(), *job);
    lock.lock();
    job->done = true;
    done_.notify_all();
  }
}

// The local header, written again with the member's sizes and checksum once it ends. Like the
// workbooks Excel reads from other writers, it always carries a Zip64 record of the sizes, so
// that a member's header keeps its length whatever the member's size turns out to be.
static std::string LocalHeader(std::string_view name, std::uint32_t crc, std::uint64_t compressed, std::uint64_t size) {
  std::string h;
  Le(h, 0x04034b50, 4);
  Le(h, 45, 2);  // version needed: Zip64
  Le(h, 0, 2);   // flags
  Le(h, 8, 2);   // deflated
  Le(h, 0, 2);   // time 00:00
  Le(h, kDosDate, 2);
  Le(h, crc, 4);
  Le(h, Narrow(compressed), 4);
  Le(h, Narrow(size), 4);
  Le(h, name.size(), 2);
  Le(h, 20, 2);  // the extra field: the Zip64 record
  h.append(name);
  Le(h, 0x0001, 2);
  Le(h, 16, 2);
  Le(h, size, 8);
  Le(h, compressed, 8);
  return h;
}

void ZipFile::Begin(std::string_view name) {
  Member m;
  m.name = std::string(name);
  m.offset = at_;
  members_.push_back(std::move(m));
  const std::string header = LocalHeader(name, 0, 0, 0);
  Put(header.data(), header.size());
  inputs_from_ = taken_ = submitted_ = 0;
}

void ZipFile::WriteHead(std::string_view head) {
  Member& m = members_.back();
  if (head.empty() || head.size() > 0xFFFF) {
    if (!error_) error_ = EINVAL;
    return;
  }
  // A stored block: its header in one byte at the stream's start (not the last block, not
  // compressed), its length and the length's complement, then the bytes as they are.
  const auto n = static_cast<std::uint16_t>(head.size());
  const unsigned char block[5] = {0, static_cast<unsigned char>(n & 0xFF), static_cast<unsigned char>(n >> 8),
                                  static_cast<unsigned char>(~n & 0xFF), static_cast<unsigned char>((~n >> 8) & 0xFF)};
  Put(block, sizeof block);
  m.head_at = at_;
  Put(head.data(), head.size());
  m.compressed += sizeof block + head.size();
  m.size += head.size();
  m.head_size = head.size();
  m.head_crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(head.data()), n));
}

void ZipFile::RewriteHead(std::string_view head) {
  Member& m = members_.back();
  if (head.size() != m.head_size) {
    if (!error_) error_ = EINVAL;
    return;
  }
  m.head_crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(head.data()), static_cast<uInt>(head.size())));
  PutAt(m.head_at, std::string(head));
}

std::unique_ptr<ZipFile::Input> ZipFile::SpareInput() {
  if (spare_inputs_.empty()) return std::make_unique<Input>();
  std::unique_ptr<Input> input = std::move(spare_inputs_.back());
  spare_inputs_.pop_back();
  return input;
}

ZipFile::Input& ZipFile::Appendable() {
  if (appendable_ && inputs_.back()->bytes.size() < kPiece) return *inputs_.back();
  std::unique_ptr<Input> input = SpareInput();
  input->bytes.clear();
  input->bytes.reserve(kPiece);  // its whole room now: the bytes a piece is to gather never move
  inputs_.push_back(std::move(input));
  appendable_ = true;
  return *inputs_.back();
}

void ZipFile::Write(const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    Input& input = Appendable();
    const std::size_t n = std::min(size, kPiece - input.bytes.size());
    input.bytes.append(bytes, n);  // within its room: the bytes before stay where they are
    bytes += n;
    size -= n;
    Taken(n);
  }
}

void ZipFile::Write(std::string& bytes) {
  // A few bytes are copied rather than made an input of their own.
  if (bytes.size() < (16 << 10)) {
    Write(bytes.data(), bytes.size());
    bytes.clear();
    return;
  }
  std::unique_ptr<Input> input = SpareInput();
  input->bytes.swap(bytes);
  bytes.clear();
  const std::size_t size = input->bytes.size();
  inputs_.push_back(std::move(input));
  appendable_ = false;
  Taken(size);
}

void ZipFile::Taken(std::size_t size) {
  members_.back().size += size;
  taken_ += size;
  while (taken_ - submitted_ >= kPiece) Submit(false);
}

void ZipFile::Submit(bool last) {
  // The oldest pieces collected first, so that no more are held than the threads deflate at once.
  while (deflating_.size() + 1 >= in_flight_) Collect();
  std::unique_ptr<Job> job;
  if (spare_.empty()) {
    job = std::make_unique<Job>();
  } else {
    job = std::move(spare_.back());
    spare_.pop_back();
  }
  const std::uint64_t from = submitted_ - std::min<std::uint64_t>(submitted_, kDictionary);
  const std::uint64_t to = last ? taken_ : submitted_ + kPiece;
  job->dictionary = static_cast<std::size_t>(submitted_ - from);
  job->spans.clear();
  job->last = last;
  job->done = false;
  submitted_ = to;
  {
    const std::lock_guard lock(mutex_);
    std::uint64_t at = inputs_from_;
    for (const std::unique_ptr<Input>& input : inputs_) {
      const std::uint64_t end = at + input->bytes.size();
      if (end > from && at < to) {
        const std::uint64_t begin = std::max(at, from);
        job->spans.push_back({input->bytes.data() + (begin - at), static_cast<std::size_t>(std::min(end, to) - begin),
                              input.get()});
        ++input->readers;
      }
      at = end;
      if (at >= to) break;
    }
  }
  if (threads_.size() + 1 < in_flight_ && !no_threads_) try {
    threads_.emplace_back([this] { Deflate(); });
  } catch (const std::system_error&) {
    no_threads_ = true;  // those started deflate; with none, the pieces are deflated here
  }
  if (threads_.empty()) {
    DeflateHere(*job);
  } else {
    const std::lock_guard lock(mutex_);
    waiting_.push_back(job.get());
  }
  deflating_.push_back(std::move(job));
  work_.notify_one();
  Release();
}

void ZipFile::Release() {
  const std::lock_guard lock(mutex_);
  // An input is needed while a piece is still to gather from it, or while a piece to come may
  // take its bytes as the dictionary.
  while (!inputs_.empty()) {
    Input& input = *inputs_.front();
    const std::uint64_t end = inputs_from_ + input.bytes.size();
    const bool last_appendable = appendable_ && inputs_.size() == 1;
    if (input.readers > 0 || last_appendable || end + kDictionary > submitted_) break;
    inputs_from_ = end;
    spare_inputs_.push_back(std::move(inputs_.front()));
    inputs_.pop_front();
  }
}

void ZipFile::Collect() {
  Job& job = *deflating_.front();
  {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&job] { return job.done; });
  }
  const Deflated& d = job.result;
  Member& m = members_.back();
  if (d.error && !error_) error_ = d.error;
  m.crc = static_cast<std::uint32_t>(crc32_combine(m.crc, d.crc, static_cast<z_off_t>(d.size)));
  m.compressed += d.bytes.size();
  Put(d.bytes.data(), d.bytes.size());
  spare_.push_back(std::move(deflating_.front()));
  deflating_.pop_front();
}

void ZipFile::End() {
  Submit(true);
  while (!deflating_.empty()) Collect();
  for (std::unique_ptr<Input>& input : inputs_) spare_inputs_.push_back(std::move(input));
  inputs_.clear();
  appendable_ = false;
  Member& m = members_.back();
  if (m.head_size > 0)
    m.crc = static_cast<std::uint32_t>(crc32_combine(m.head_crc, m.crc, static_cast<z_off_t>(m.size - m.head_size)));
  PutAt(m.offset, LocalHeader(m.name, m.crc, m.compressed, m.size));
}

bool ZipFile::Finish() {
  const std::uint64_t directory = at_;
  for (const Member& m : members_) {
    std::string zip64;  // the fields too large for their 32 bits, in the order the format gives
    if (m.size >= kFar) Le(zip64, m.size, 8);
    if (m.compressed >= kFar) Le(zip64, m.compressed, 8);
    if (m.offset >= kFar) Le(zip64, m.offset, 8);
    std::string e;
    Le(e, 0x02014b50, 4);
    Le(e, 0, 2);                        // made by: MS-DOS
    Le(e, zip64.empty() ? 20 : 45, 2);  // version needed
    Le(e, 0, 2);
    Le(e, 8, 2);
    Le(e, 0, 2);
    Le(e, kDosDate, 2);
    Le(e, m.crc, 4);
    Le(e, Narrow(m.compressed), 4);
    Le(e, Narrow(m.size), 4);
    Le(e, m.name.size(), 2);
    Le(e, zip64.empty() ? 0 : zip64.size() + 4, 2);
    Le(e, 0, 2);  // comment
    Le(e, 0, 2);  // disk
    Le(e, 0, 2);  // internal attributes
    Le(e, 0, 4);  // external attributes
    Le(e, Narrow(m.offset), 4);
    e += m.name;
    if (!zip64.empty()) {
      Le(e, 0x0001, 2);
      Le(e, zip64.size(), 2);
      e += zip64;
    }
    Put(e.data(), e.size());
  }
  const std::uint64_t directory_size = at_ - directory;
  std::string end;
  if (directory >= kFar || directory_size >= kFar || members_.size() >= 0xFFFF) {
    const std::uint64_t record = at_;
    Le(end, 0x06064b50, 4);
    Le(end, 44, 8);  // the record's size after this field
    Le(end, 45, 2);
    Le(end, 45, 2);
    Le(end, 0, 4);
    Le(end, 0, 4);
    Le(end, members_.size(), 8);
    Le(end, members_.size(), 8);
    Le(end, directory_size, 8);
    Le(end, directory, 8);
    Le(end, 0x07064b50, 4);  // its locator
    Le(end, 0, 4);
    Le(end, record, 8);
    Le(end, 1, 4);
  }
  const std::uint64_t count = members_.size() >= 0xFFFF ? 0xFFFF : members_.size();
  Le(end, 0x06054b50, 4);
  Le(end, 0, 2);
  Le(end, 0, 2);
  Le(end, count, 2);
  Le(end, count, 2);
  Le(end, Narrow(directory_size), 4);
  Le(end, Narrow(directory), 4);
  Le(end, 0, 2);
  Put(end.data(), end.size());
  Flush();
  return !failed();
}

void ZipFile::Put(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    if (out_used_ == out_.size()) Flush();
    const std::size_t n = std::min(size, out_.size() - out_used_);
    std::memcpy(out_.data() + out_used_, bytes, n);
    out_used_ += n;
    at_ += n;
    bytes += n;
    size -= n;
  }
}

// Bytes written before, in the file or still in the block.
void ZipFile::PutAt(std::uint64_t at, const std::string& bytes) {
  const std::uint64_t in_file = at_ - out_used_;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint64_t where = at + i;
    if (where >= in_file) {
      out_[where - in_file] = static_cast<unsigned char>(bytes[i]);
      continue;
    }
    // The part that is in the file already, at once.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size() - i, in_file - where));
    for (std::size_t done = 0; done < n && !error_;) {
      const ssize_t w = ::pwrite(fd_, bytes.data() + i + done, n - done, static_cast<off_t>(where + done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) error_ = w < 0 ? errno : ENOSPC;
      else done += static_cast<std::size_t>(w);
    }
    i += n - 1;
  }
}

void ZipFile::Flush() {
  const std::uint64_t in_file = at_ - out_used_;
  for (std::size_t done = 0; done < out_used_ && !error_;) {
    const ssize_t w = ::pwrite(fd_, out_.data() + done, out_used_ - done, static_cast<off_t>(in_file + done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) error_ = w < 0 ? errno : ENOSPC;
    else done += static_cast<std::size_t>(w);
  }
  out_used_ = 0;
}

}  // namespace quillon::batch
