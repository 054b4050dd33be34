/*
 * Turns rows of fields into CSV or JSON lines and sends each line to an output stream. The
 * constructor settles the delimiter, decimal sign and line end from the options; Header keeps the
 * column names and, for CSV, writes them. Row takes its JSON keys from those names by position, so
 * Header has to come first and name at least as many columns as a row has. The Append methods add
 * to line_, a shared buffer that Header and Row empty before use.
 */
#include "batch/table_writer.h"

namespace quillon::batch {

// With a decimal comma the default delimiter is a semicolon, so that 3,5 stays one field.
TableWriter::TableWriter(std::ostream& out, const Options& options)
    : out_(out), format_(options.format),
      delimiter_(options.output_delimiter ? *options.output_delimiter
                                          : (options.decimal_comma ? ';' : ',')),
      decimal_(options.decimal_comma ? ',' : '.'), line_end_(options.crlf ? "\r\n" : "\n") {}

void TableWriter::Header(std::vector<std::string> names) {
  names_ = std::move(names);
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
    if (c == delimiter_ || c == '"' || c == '\r' || c == '\n') {
      quote = true;
      break;
    }
  // Some readers trim blanks at the ends of an unquoted field.
  if (!quote && !text.empty() && (text.front() == ' ' || text.back() == ' ')) quote = true;
  if (!quote) {
    line_ += text;
    return;
  }
  line_ += '"';
  for (const char c : text) {
    // A quote inside is doubled: a"b becomes "a""b".
    if (c == '"') line_ += '"';
    line_ += c;
  }
  line_ += '"';
}

void TableWriter::AppendJsonString(std::string_view text) {
  static const char* const kHex = "0123456789abcdef";
  line_ += '"';
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': line_ += "\\\""; break;
      case '\\': line_ += "\\\\"; break;
      case '\n': line_ += "\\n"; break;
      case '\r': line_ += "\\r"; break;
      case '\t': line_ += "\\t"; break;
      default:
        if (u < 0x20) {
          line_ += "\\u00";
          line_ += kHex[u >> 4];
          line_ += kHex[u & 15];
        } else {
          line_ += c;
        }
    }
  }
  line_ += '"';
}

void TableWriter::Row(const Field* fields, std::size_t count) {
  line_.clear();
  if (format_ == Format::kCsv) {
    for (std::size_t i = 0; i < count; ++i) {
      if (i) line_ += delimiter_;
      const Field& f = fields[i];
      if (f.kind == Field::kText) {
        AppendCsvText(f.text);
      } else if (f.kind == Field::kNumber) {
        // Only this number's own characters are changed; a point in an earlier text stays.
        const std::size_t start = line_.size();
        line_ += f.text;
        if (decimal_ != '.')
          for (std::size_t k = start; k < line_.size(); ++k)
            if (line_[k] == '.') line_[k] = decimal_;
      }
    }
  } else {
    line_ += '{';
    for (std::size_t i = 0; i < count; ++i) {
      if (i) line_ += ',';
      AppendJsonString(names_[i]);
      line_ += ':';
      const Field& f = fields[i];
      if (f.kind == Field::kText)
        AppendJsonString(f.text);
      else if (f.kind == Field::kNumber)
        line_ += f.text;
      else
        line_ += "null";
    }
    line_ += '}';
  }
  line_ += line_end_;
  out_ << line_;
}

}  // namespace quillon::batch
