// libFuzzer target over the statistics-file road: any bytes as an SPSS, Stata or SAS file (their
// own signature picks the reader, else the first byte does), scored into CSV, and now and then
// into a workbook or a data file. Whatever the bytes, the run ends with a status of 0, 1 or 2
// and its outputs are valid UTF-8 (checked with nlohmann's parser, not the tool's routines).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "io/batch_scoring.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quillon::batch::InputFormat;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  InputFormat format = quillon::batch::SniffInputFormat(bytes);
  const std::uint8_t pick = size > 0 ? data[size - 1] : 0;
  if (format == InputFormat::kCsv) {
    constexpr InputFormat kFormats[] = {InputFormat::kSav, InputFormat::kPor, InputFormat::kDta,
                                        InputFormat::kSas7bdat, InputFormat::kXpt};
    format = kFormats[pick % 5];
  }
  const int fd = ::memfd_create("stat-fuzz", MFD_CLOEXEC);
  if (fd < 0) return 0;
  for (std::size_t at = 0; at < size;) {
    const ssize_t n = ::write(fd, data + at, size - at);
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
  }
  quillon::batch::Options options;
  options.column_for = {{"raw_score", "rawscore"}};  // the seeds' name: a portable file's are short
  options.codes.female = {"weiblich", "1"};
  options.keep_columns = (pick & 8) != 0;
  if ((pick & 48) == 16) options.format = quillon::batch::Format::kXlsx;
  if ((pick & 48) == 32) options.format = quillon::batch::Format::kSav;
  if ((pick & 48) == 48) options.format = quillon::batch::Format::kDta;
  std::ostringstream out, report, errors;
  const int status = quillon::batch::ScoreStatFile("/proc/self/fd/" + std::to_string(fd), format, out,
                                                   &report, options, errors, "fuzz");
  ::close(fd);
  if (status < 0 || status > 2) __builtin_trap();
  const bool text_output = options.format == quillon::batch::Format::kCsv;
  for (const std::ostringstream* stream : {&out, &report, &errors}) {
    if (stream == &out && !text_output) continue;
    try {
      static_cast<void>(nlohmann::json(stream->str()).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict));
    } catch (const nlohmann::json::exception&) {
      __builtin_trap();  // not valid UTF-8
    }
  }
  return 0;
}
