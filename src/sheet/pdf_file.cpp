/*
 * Writes numbered PDF objects straight to a stream while counting bytes, so that the closing table
 * can say where each object starts. A number is reserved first, or taken on the spot when the
 * caller passes 0, and its offset is filled in as the object begins. Finish comes last, since it
 * turns the recorded offsets into the table.
 */
#include "sheet/pdf_file.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace quillon::sheet {

PdfFile::PdfFile(std::ostream& out) : out_(out) {
  // The second line's bytes above 127 mark the file as binary for programs that guess.
  Put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

// Output has to pass through here: bytes written to the stream directly would shift the later
// offsets.
void PdfFile::Put(std::string_view bytes) {
  out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  at_ += bytes.size();
}

int PdfFile::Reserve() {
  // Numbers start at 1, so the new size is the number. Offset 0 can mean "not written" because the
  // header already occupies the file's start.
  offsets_.push_back(0);
  return static_cast<int>(offsets_.size());
}

void PdfFile::Begin(int number) {
  offsets_[static_cast<std::size_t>(number) - 1] = at_;
  Put(std::to_string(number));
  Put(" 0 obj\n");
}

int PdfFile::Object(std::string_view body, int number) {
  if (!number) number = Reserve();
  Begin(number);
  Put(body);
  Put("\nendobj\n");
  return number;
}

int PdfFile::Stream(std::string_view entries, std::string_view bytes, int number) {
  if (!number) number = Reserve();
  Begin(number);
  Put("<<");
  Put(entries);
  Put("/Length ");
  Put(std::to_string(bytes.size()));
  Put(">>\nstream\n");
  Put(bytes);
  Put("\nendstream\nendobj\n");
  return number;
}

void PdfFile::Finish(int catalogue, int info) {
  const std::uint64_t xref = at_;
  // The count is one higher than the objects because entry 0 heads the list of free numbers.
  Put("xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n");
  char entry[32];
  for (const std::uint64_t offset : offsets_) {
    if (!offset) throw std::logic_error("a PDF object was numbered but never written");
    // The space before the newline brings an entry to the 20 bytes the format requires.
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(offset));
    Put(entry);
  }
  std::string trailer = "trailer\n<</Size ";
  trailer.append(std::to_string(offsets_.size() + 1))
      .append("/Root ")
      .append(std::to_string(catalogue))
      .append(" 0 R/Info ")
      .append(std::to_string(info))
      .append(" 0 R>>\nstartxref\n")
      .append(std::to_string(xref))
      .append("\n%%EOF\n");
  Put(trailer);
}

std::string PdfNumber(double value, int decimals) {
  long long scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const long long n = std::llround(value * static_cast<double>(scale));
  const unsigned long long magnitude = n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
  std::string out = n < 0 ? "-" : "";
  out += std::to_string(magnitude / static_cast<unsigned long long>(scale));
  unsigned long long fraction = magnitude % static_cast<unsigned long long>(scale);
  if (fraction) {
    std::string digits = std::to_string(fraction);
    // Restores zeros lost in the division: 12.05 gives 1205, then 12 and 5, padded to "05".
    digits.insert(0, static_cast<std::size_t>(decimals) - digits.size(), '0');
    while (digits.back() == '0') digits.pop_back();
    out += '.';
    out += digits;
  }
  return out;
}

std::string PdfLiteral(std::string_view bytes) {
  std::string out = "(";
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c > 0x7E) {
      char octal[5];
      // Three digits each time, so that a digit following in the text is not read as part of the
      // escape.
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    } else {
      out += ch;
    }
  }
  return out + ")";
}

}  // namespace quillon::sheet
