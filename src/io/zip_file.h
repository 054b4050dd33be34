// A zip archive written into a scratch file, as a workbook is: each member deflated as it comes
// (a member of any size in bounded memory), its local header filled in once the member is done,
// Zip64 records wherever a size or an offset passes 4 GiB. A member is deflated in pieces of a
// fixed size on as many threads as the machine offers, each piece seeing the one before it as
// its dictionary: the pieces' bounds, not the threads, decide the bytes, and every member is
// dated 1 January 1980, so the same members give the same archive on any run.
//
// The pieces are deflated by ISA-L's igzip at its fastest level, four times as fast as zlib's
// fastest and a little smaller. Its code is chosen for the processor it runs on, so that two
// kinds of processor may deflate the same members into other bytes; they inflate the same.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <string_view>
#include <vector>

namespace quillon::batch {

class ZipFile {
 public:
  // `fd`: an open file to write the archive into from its start; the caller keeps it.
  // `threads`: how many deflate the pieces; none deflates them on the caller's thread. By
  // default as many as the processors the process may use, three at most (the fourth gains no
  // time: the rows are made more slowly than three deflate them).
  explicit ZipFile(int fd);
  ZipFile(int fd, std::size_t threads);
  ~ZipFile();
  ZipFile(const ZipFile&) = delete;
  ZipFile& operator=(const ZipFile&) = delete;

  // A member begun, written in pieces and ended; one at a time.
  void Begin(std::string_view name);
  // A member's first bytes (at most 65,535), kept in the archive as they are (a stored block) so
  // that RewriteHead can put others of the same length in their place before the member ends: a
  // sheet states its size before its rows. Right after Begin, before any Write.
  void WriteHead(std::string_view head);
  void RewriteHead(std::string_view head);
  void Write(const void* data, std::size_t size);
  // The same for a large buffer, taken as it is and not copied here (the threads gather a
  // piece's bytes): `bytes` is handed back empty, with room another buffer had.
  void Write(std::string& bytes);
  void End();
  void Add(std::string_view name, std::string_view content) {
    Begin(name);
    Write(content.data(), content.size());
    End();
  }
  // The central directory after the members; false where any write failed.
  bool Finish();

  bool failed() const { return error_ != 0; }
  int error() const { return error_; }  // the errno of the first failure, or 0

  struct Deflater;  // a thread's stream and the room it works in

  // A piece of a member, deflated: what a thread hands back.
  struct Deflated {
    // Room for a piece's deflated bytes, kept between pieces and never cleared: only the pages the
    // bytes reach are ever touched, about a quarter of the room.
    std::unique_ptr<char[]> room;
    std::size_t room_size = 0;
    std::string_view bytes;  // in the room
    std::uint32_t crc = 0;
    std::size_t size = 0;  // the piece's own bytes
    int error = 0;
  };

 private:
  struct Member {
    std::string name;
    std::uint64_t offset = 0, compressed = 0, size = 0;
    std::uint32_t crc = 0;      // of the bytes after the head
    std::uint64_t head_at = 0;  // where the head's bytes are in the archive
    std::size_t head_size = 0;
    std::uint32_t head_crc = 0;
  };
  // A member's bytes as they came, in order: a buffer written whole, or one Write copies into,
  // whose room is never exceeded so that the bytes the threads read stay where they are.
  struct Input {
    std::string bytes;
    int readers = 0;  // the pieces yet to gather bytes from it
  };
  struct Span {
    const char* data;
    std::size_t size;
    Input* input;
  };
  // A piece on its way: handed to the threads, gathered (the dictionary before it, then its own
  // bytes), deflated, collected in order. Its buffers are kept for the pieces after it.
  struct Job {
    std::vector<Span> spans;
    std::size_t dictionary = 0;  // the gathered bytes before the piece's own
    std::string gathered;
    bool last = false;
    Deflated result;
    bool done = false;
  };
  void Submit(bool last);
  void Collect();
  void Deflate();  // a thread's loop
  void DeflateHere(Job& job);  // where the system gives no thread
  // One job on a thread's stream (null where it could not be made).
  void Run(Deflater* deflater, Job& job);
  std::unique_ptr<Input> SpareInput();
  Input& Appendable();
  void Taken(std::size_t size);  // the member's bytes grew: its full pieces go to the threads
  void Release();  // the inputs no piece needs any more are kept for others
  void Put(const void* data, std::size_t size);
  void PutAt(std::uint64_t at, const std::string& bytes);
  void Flush();

  int fd_;
  std::size_t in_flight_;  // the pieces deflated at once, at most
  std::vector<Member> members_;
  std::deque<std::unique_ptr<Input>> inputs_;  // the member's, from the first a piece may need
  std::vector<std::unique_ptr<Input>> spare_inputs_;
  bool appendable_ = false;     // the last input is Write's own
  std::uint64_t inputs_from_ = 0;  // where in the member's deflated bytes the first input begins
  std::uint64_t taken_ = 0;        // the member's deflated bytes so far
  std::uint64_t submitted_ = 0;    // and how many of them are in pieces
  std::deque<std::unique_ptr<Job>> deflating_;  // in the member's order
  std::vector<std::unique_ptr<Job>> spare_;
  std::deque<Job*> waiting_;  // not yet taken by a thread
  std::mutex mutex_;
  std::condition_variable work_, done_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;  // started with the first pieces
  bool no_threads_ = false;           // none were asked for, or the system gave no more
  std::uint64_t at_ = 0;            // the archive's size so far, the unwritten block included
  std::vector<unsigned char> out_;  // the block of the archive not yet written
  std::size_t out_used_ = 0;
  int error_ = 0;
};

}  // namespace quillon::batch
