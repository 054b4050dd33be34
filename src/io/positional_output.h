// An output whose bytes may be written at their places before the bytes before them, as a file
// replaced whole can be: an SPSS or Stata file's rows are written while its dictionary, which
// comes first, is still being settled.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillon {

class PositionalOutput {
 public:
  // Whether bytes may be put at their places here at all.
  virtual bool Available() const = 0;
  // `bytes` at `at`, from one thread at a time, while the stream writes nothing; false where
  // they could not be written (the stream is not failed by it).
  virtual bool WriteAt(std::uint64_t at, std::string_view bytes) = 0;
  // What was written at its place is dropped: the output is empty, the stream at its start.
  virtual bool Restart() = 0;
  // The stream's next bytes go to `at`, after those written at their places.
  virtual bool Resume(std::uint64_t at) = 0;

 protected:
  ~PositionalOutput() = default;
};

}  // namespace quillon
