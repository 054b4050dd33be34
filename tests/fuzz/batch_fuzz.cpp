// libFuzzer target over the batch tool's reading and scoring: any bytes as an input file (the
// first byte picks the encoding, the delimiter and the output format, so that every decoder and
// writer is reached), and the same bytes as a raw-score field. Whatever the bytes, every output is
// valid UTF-8, and in the JSON lines format every line parses: checked with nlohmann's parser,
// not with the tool's own UTF-8 routines.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "io/batch_scoring.h"
#include "engine/norm_tables.h"
#include "text/number_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (const auto value = quillon::ParseNumber(bytes)) quillon::InRawScoreRange(*value);

  quillon::batch::Options options;
  if (size > 0) {
    const std::uint8_t pick = data[0];
    constexpr quillon::Encoding kEncodings[] = {
        quillon::Encoding::kUtf8, quillon::Encoding::kUtf16,
        quillon::Encoding::kCp1252, quillon::Encoding::kLatin1};
    if (pick & 4) options.encoding = kEncodings[pick & 3];
    if (pick & 8) options.delimiter = ';';
    if (pick & 16) options.format = quillon::batch::Format::kJsonl;
    if (pick & 32) options.decimal_comma = true;
    if (pick & 64) options.codes.female = {"w", "1"};
  }
  std::istringstream in(bytes);
  std::ostringstream out, report, errors;
  const int status = quillon::batch::ScoreCsv(in, out, &report, options, errors, "fuzz.csv");
  if (status < 0 || status > 2) __builtin_trap();
  for (const std::ostringstream* stream : {&out, &report, &errors}) {
    try {
      static_cast<void>(nlohmann::json(stream->str()).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict));
    } catch (const nlohmann::json::exception&) {
      __builtin_trap();  // not valid UTF-8
    }
  }
  if (options.format == quillon::batch::Format::kJsonl) {
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);)
      if (!nlohmann::json::accept(line)) __builtin_trap();
  }
  return 0;
}
