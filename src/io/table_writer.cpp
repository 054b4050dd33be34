/*
 * Turns rows of fields into CSV or JSON lines itself, or hands them to a binary table that makes
 * the workbook or statistics file. The constructor picks one of the two for good: either binary_
 * is set and the block stays empty, or text rows gather in the block. Header comes before the
 * rows, since it names the JSON keys and writes the CSV names past the block, straight to the
 * stream. Finish comes last, as it writes out what the block or the binary table still holds.
 */
#include "io/table_writer.h"

#include <cstring>

#include "io/binary_table.h"
#include "io/csv_chunk_scorers.h"
#include "io/positional_output.h"
#include "text/json_text.h"

namespace quillon::batch {

TableWriter::TableWriter(std::ostream& out, const Options& options)
    : out_(out), format_(options.format),
      delimiter_(options.output_delimiter ? *options.output_delimiter
                                          : (options.decimal_comma ? ';' : ',')),
      decimal_(options.decimal_comma ? ',' : '.'), line_end_(options.crlf ? "\r\n" : "\n") {
  // Indexed by unsigned char, because a plain char may be negative for bytes of UTF-8 text.
  for (const char c : {delimiter_, '"', '\r', '\n'}) needs_quotes_[static_cast<unsigned char>(c)] = true;
  if (format_ == Format::kXlsx || format_ == Format::kSav || format_ == Format::kDta) {
    binary_ = MakeBinaryTable(format_, ChunkWorkers(options));
    // A file replaced whole takes a statistics file's rows at their places before its dictionary.
    if (auto* positional = dynamic_cast<PositionalOutput*>(out.rdbuf()); positional && positional->Available())
      binary_->SetPositional(positional);
  } else {
    block_.resize(kBlock);
  }
}

// Writes nothing: rows still in the block reach the stream only through Flush or Finish.
TableWriter::~TableWriter() = default;

const std::string& TableWriter::error() const {
  static const std::string kNone;
  return binary_ ? binary_->error() : kNone;
}

const std::vector<std::string>& TableWriter::notes() const {
  static const std::vector<std::string> kNone;
  return binary_ ? binary_->notes() : kNone;
}

void TableWriter::StartPieceAt(long rows_before) {
  if (binary_) binary_->StartPieceAt(rows_before);
}

void TableWriter::BecomePart() {
  // The new table is made from the format alone, so whatever the old one was given (file info,
  // positional output, header) is gone; hence the call before Header.
  if (binary_) binary_ = MakeBinaryTablePart(format_);
}

void TableWriter::TakePiece(std::unique_ptr<BinaryTable::Piece>& piece) {
  if (binary_) binary_->TakePiece(piece);
}

// Only for a writer with a binary table: text rows leave their piece null, so there is nothing to
// add.
void TableWriter::AddPiece(BinaryTable::Piece& piece) { binary_->AddPiece(piece); }

void TableWriter::Finish() {
  Flush();
  if (binary_) binary_->Finish(out_);
}

void TableWriter::Flush() {
  if (used_) out_.write(block_.data(), static_cast<std::streamsize>(used_));
  used_ = 0;
}

char* TableWriter::Reserve(std::size_t size) {
  if (size > block_.size() - used_) {
    // Flushed before it may grow, so the block is empty when resized. The returned pointer holds
    // until the next Reserve, and the caller adds to used_ what it really wrote.
    Flush();
    if (size > block_.size()) block_.resize(size);
  }
  return block_.data() + used_;
}

void TableWriter::SetFileInfo(const StatFileInfo& info) {
  if (binary_) binary_->SetFileInfo(info);
}

void TableWriter::Header(std::vector<std::string> names, const std::vector<StatVariable>& kept) {
  names_ = std::move(names);
  if (binary_) return binary_->Header(names_, kept);
  if (format_ != Format::kCsv) return;
  line_.clear();
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (i) line_ += delimiter_;
    AppendCsvText(names_[i]);
  }
  line_ += line_end_;
  out_ << line_;
}

void TableWriter::AppendCsvText(std::string_view text) {
  bool quote = false;
  for (const char c : text)
    if (needs_quotes_[static_cast<unsigned char>(c)]) {
      quote = true;
      break;
    }
  // A blank at either end is quoted too, so that a reader that trims bare fields keeps it.
  if (!quote && !text.empty() && (text.front() == ' ' || text.back() == ' ')) quote = true;
  if (!quote) {
    line_ += text;
    return;
  }
  line_ += '"';
  for (const char c : text) {
    if (c == '"') line_ += '"';
    line_ += c;
  }
  line_ += '"';
}

void TableWriter::Row(const Field* fields, std::size_t count) {
  if (format_ == Format::kCsv) return CsvRow(fields, count);
  if (binary_) {
    binary_->Row(fields, count);
    return;
  }
  line_.clear();
  line_ += '{';
  for (std::size_t i = 0; i < count; ++i) {
    if (i) line_ += ',';
    // Keys come from Header's names, so count must not exceed their number.
    AppendJsonString(line_, names_[i]);
    line_ += ':';
    const Field& f = fields[i];
    // An empty field is null, as a missing one is: a refused row's empty level, say.
    if (f.kind == Field::kText && !f.text.empty())
      AppendJsonString(line_, f.text);
    else if (f.kind == Field::kNumber && !f.text.empty())
      line_ += f.text;
    else
      line_ += "null";
  }
  line_ += '}';
  line_ += line_end_;
  std::memcpy(Reserve(line_.size()), line_.data(), line_.size());
  // Added only after Reserve, which may have flushed and set used_ back to 0.
  used_ += line_.size();
}

// The row written straight into a buffer large enough for its worst case (every character of
// every text doubled inside quotes), without string appends: this is the batch tool's inner loop.
void TableWriter::CsvRow(const Field* fields, std::size_t count) {
  // Two bytes for CR LF, and for each field its doubled text plus a delimiter and two quotes. A
  // field a"b is allowed 2 * 3 + 3 = 9 bytes and takes at most 7: the delimiter and "a""b".
  std::size_t worst = 2;
  for (std::size_t i = 0; i < count; ++i) worst += 2 * fields[i].text.size() + 3;
  char* const start = Reserve(worst);
  char* out = start;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) *out++ = delimiter_;
    const Field& f = fields[i];
    const std::string_view text = f.text;
    if (f.kind == Field::kText) {
      // Copied as it is while looking for a byte that asks for quotes (fields are short: a loop
      // beats a call), and written again quoted where one is found.
      char* const field = out;
      bool quote = !text.empty() && (text.front() == ' ' || text.back() == ' ');
      for (const char c : text) {
        *out++ = c;
        quote |= needs_quotes_[static_cast<unsigned char>(c)];
      }
      if (quote) {
        // Back to the field's start: the quoted form overwrites the bare copy, so the worst case
        // need not count both.
        out = field;
        *out++ = '"';
        for (const char c : text) {
          if (c == '"') *out++ = '"';
          *out++ = c;
        }
        *out++ = '"';
      }
    } else if (f.kind == Field::kNumber) {
      for (const char c : text) *out++ = c == '.' ? decimal_ : c;
    }
  }
  for (const char* e = line_end_; *e; ++e) *out++ = *e;
  used_ += static_cast<std::size_t>(out - start);
}

}  // namespace quillon::batch
