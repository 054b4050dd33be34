// A PDF 1.4 file written front to back onto a stream: numbered objects, each recorded where it
// starts, and at the end the cross-reference table and the trailer. Objects may be numbered
// before they are written (a page's parent, the fonts every page names), so that pages go out
// one at a time and nothing of a long document is held back.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::sheet {

class PdfFile {
 public:
  explicit PdfFile(std::ostream& out);

  int Reserve();  // a number for an object written later
  // Object `number` (reserved, or 0 for the next one), whose body is `body`. Gives the number.
  int Object(std::string_view body, int number = 0);
  // A stream object: its dictionary's entries (without /Length) and its bytes.
  int Stream(std::string_view entries, std::string_view bytes, int number = 0);
  // The cross-reference table and the trailer naming the catalogue and the information
  // dictionary. Every reserved number must have been written.
  void Finish(int catalogue, int info);

 private:
  void Begin(int number);
  void Put(std::string_view bytes);

  std::ostream& out_;
  std::uint64_t at_ = 0;
  std::vector<std::uint64_t> offsets_;  // by number - 1; 0 until written
};

// A number as the file writes it: rounded to `decimals` places (half away from zero), trailing
// zeros and a bare point left out, "-0" as "0". The same bytes on every platform.
std::string PdfNumber(double value, int decimals = 2);
// A literal string: ( ) and \ escaped, bytes outside printable ASCII as octal escapes.
std::string PdfLiteral(std::string_view bytes);

}  // namespace quillon::sheet
