// Parts of a file's rows made before the file's dictionary is settled: an SPSS or Stata file
// states each text's width and each column's type before its rows, and those are known only
// once every row is scored. Threads beside the scoring make the parts of the rows scored so far, as the
// dictionary stands at some point, and put them in their order where they go in the file, after
// the room the dictionary takes. Where the dictionary comes out the same in the end, the parts
// stand and only the dictionary is written before them; where it does not, they are dropped
// and the file is written as before. Either way the file's bytes are the same: a part's bytes
// depend on its rows and the dictionary alone.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillon::batch {

class EarlyParts {
 public:
  // A part's rows: `count` from the rows' scratch file at `start`, the first the file's row
  // `first`. False where the part cannot be made as the dictionary stood.
  using Make = std::function<bool(std::uint64_t start, long first, long count, std::string& bytes)>;
  // A part's bytes at `at` of the parts' bytes; false where they could not be put.
  using Put = std::function<bool(std::uint64_t at, const std::string& bytes)>;

  // `threads` make parts; where none can be had, none are made. After a failure to make or put
  // a part, no more are made; those before it stand.
  EarlyParts(unsigned threads, Make make, Put put);
  ~EarlyParts();
  EarlyParts(const EarlyParts&) = delete;
  EarlyParts& operator=(const EarlyParts&) = delete;

  // The parts' bounds so far (each part's start in the scratch file and its first row); the
  // parts before `complete` have all their rows in the scratch file.
  void Ready(const std::vector<std::uint64_t>& starts, const std::vector<long>& rows, std::size_t complete);

  // The threads end once the parts they are making are put: how many parts were put, the first
  // ones in order.
  std::size_t Stop();
  std::uint64_t bytes() const { return bytes_; }  // theirs, after Stop

 private:
  void Run();

  Make make_;
  Put put_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::uint64_t> starts_;
  std::vector<long> rows_;
  std::size_t complete_ = 0;  // the parts that may be made
  std::size_t next_ = 0;      // the next part a thread takes
  std::size_t put_parts_ = 0;  // the parts put
  std::uint64_t bytes_ = 0;   // and their bytes
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace quillon::batch
