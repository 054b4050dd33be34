// The Excel workbook: one sheet, the header row in bold and frozen, numbers as numbers (the
// percentages shown with their four decimals), texts as texts. Written by libxlsxwriter in its
// constant-memory mode, so a million rows cost no more memory than ten.
#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "batch/binary_table.h"
#include "batch/table_writer.h"

namespace quillon::batch {
namespace {

// Sheet widths in characters: room for the values the column holds, not only its name.
int ColumnWidth(const std::string& name) {
  static const std::pair<std::string_view, int> kWidths[] = {
      {"id", 12},      {"gender", 9},  {"age_band", 10}, {"raw_score", 11}, {"score", 7},
      {"level", 7},    {"count_below", 12}, {"count_at", 10}, {"cell_n", 8}, {"pr", 9},
      {"pr_lower", 10}, {"pr_upper", 10}, {"error", 60}};
  // Two characters of margin: count_below gives 11 + 2 = 13, which beats its listed 12. The size
  // is in bytes, so a letter outside ASCII counts more than once.
  const int own = static_cast<int>(name.size()) + 2;
  for (const auto& [n, w] : kWidths)
    if (name == n) return std::max(w, own);
  // A column not listed gets 10 to 40: a two-letter name 10 rather than 4, a name of 50 bytes 40
  // rather than 52.
  return std::clamp(own, 10, 40);
}

bool IsPercentage(const std::string& name) { return name == "pr" || name == "pr_lower" || name == "pr_upper"; }

class XlsxTable : public BinaryTable {
 public:
  // The workbook is closed before the descriptor, since closing it writes through the /proc name,
  // which holds only while fd_ is open. After Finish workbook_ is null and only the descriptor is
  // left to close.
  ~XlsxTable() override {
    if (workbook_) workbook_close(workbook_);  // a run that failed: what it wrote is scratch
    if (fd_ >= 0) ::close(fd_);
  }

  // Returns nothing: a failure is left in error_, which Row and Finish test before they touch the
  // workbook.
  void Header(const std::vector<std::string>& names, const std::vector<std::string>&) override {
    if (names.size() > LXW_COL_MAX) {
      error_ = "an Excel sheet holds at most 16,384 columns; this output has " +
               std::to_string(names.size()) + " (leave out --keep-columns, or write --format csv)";
      return;
    }
    fd_ = OpenScratchFile();
    if (fd_ < 0) {
      error_ = std::string("cannot make a scratch file for the workbook: ") + std::strerror(errno);
      return;
    }
    // The workbook is written into the nameless file through its /proc name: nothing to clean up
    // if the run is cut short.
    path_ = "/proc/self/fd/" + std::to_string(fd_);
    lxw_workbook_options options{};
    // In this mode a row is flushed once a later one begins, so cells must come row by row from
    // the top, as Header and then Row write them.
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    workbook_ = workbook_new_opt(path_.c_str(), &options);
    if (!workbook_ || !(sheet_ = workbook_add_worksheet(workbook_, "Scores"))) {
      error_ = "cannot start the workbook";
      return;
    }
    lxw_format* bold = workbook_add_format(workbook_);
    format_set_bold(bold);
    lxw_format* percent = workbook_add_format(workbook_);
    format_set_num_format(percent, "0.0000");
    // One entry a column, null for no format; Row indexes it by column, so it needs at least as
    // many entries as a row has fields.
    formats_.assign(names.size(), nullptr);
    for (std::size_t c = 0; c < names.size(); ++c) {
      if (IsPercentage(names[c])) formats_[c] = percent;
      worksheet_set_column(sheet_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                           ColumnWidth(names[c]), formats_[c]);
    }
    worksheet_freeze_panes(sheet_, 1, 0);
    for (std::size_t c = 0; c < names.size(); ++c)
      if (!Check(worksheet_write_string(sheet_, 0, static_cast<lxw_col_t>(c), names[c].c_str(), bold)))
        return;
  }

  bool Row(const Field* fields, std::size_t count) override {
    if (!error_.empty()) return false;
    // Sheet row 0 is the header, so row_ ends at 1,048,575: the call that finds it there is
    // refused.
    if (row_ + 1 >= LXW_ROW_MAX) {
      error_ = "an Excel sheet holds at most 1,048,575 rows below its header; this input has more "
               "(write --format csv, sav or dta)";
      return false;
    }
    ++row_;
    for (std::size_t c = 0; c < count; ++c) {
      const Field& f = fields[c];
      const auto col = static_cast<lxw_col_t>(c);
      if (f.kind == Field::kNumber) {
        double value = 0;
        // from_chars reads a point as the decimal sign whatever the locale, as a Field's number
        // has it.
        std::from_chars(f.text.data(), f.text.data() + f.text.size(), value);
        if (!Check(worksheet_write_number(sheet_, row_, col, value, formats_[c]))) return false;
      } else if (f.kind == Field::kText && !f.text.empty()) {
        text_.assign(f.text);
        // The library takes a C string, which ends at the first zero byte.
        if (text_.find('\0') != std::string::npos) text_.resize(text_.find('\0'));
        if (!Check(worksheet_write_string(sheet_, row_, col, text_.c_str(), nullptr))) return false;
      }
    }
    return true;
  }

  bool Finish(std::ostream& out) override {
    if (!error_.empty()) return false;
    lxw_workbook* workbook = workbook_;
    // workbook_close frees the workbook even when it fails, so the destructor must not find it
    // again.
    workbook_ = nullptr;
    if (const lxw_error e = workbook_close(workbook); e != LXW_NO_ERROR) {
      error_ = std::string("cannot write the workbook: ") + lxw_strerror(e);
      return false;
    }
    char buffer[1 << 16];
    // pread takes its own offset, so the position of fd_ does not matter; a read interrupted by a
    // signal is repeated, and 0 bytes mean the end.
    for (off_t at = 0;;) {
      const ssize_t got = ::pread(fd_, buffer, sizeof buffer, at);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        error_ = std::string("cannot read the workbook back from its scratch file: ") + std::strerror(errno);
        return false;
      }
      if (got == 0) break;
      out.write(buffer, got);
      at += got;
    }
    return true;
  }

 private:
  // True when the library call succeeded; else the reason is kept in error_, where row_ serves as
  // the 1-based data row because the header is row 0.
  bool Check(lxw_error e) {
    if (e == LXW_NO_ERROR) return true;
    if (e == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
      error_ = "data row " + std::to_string(row_) + " holds a text longer than the 32,767 characters "
               "an Excel cell takes (write --format csv)";
    else
      error_ = std::string("cannot write the workbook: ") + lxw_strerror(e);
    return false;
  }

  int fd_ = -1;
  std::string path_;
  lxw_workbook* workbook_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  std::vector<lxw_format*> formats_;
  lxw_row_t row_ = 0;
  std::string text_;
};

}  // namespace

std::unique_ptr<BinaryTable> MakeXlsxTable() { return std::make_unique<XlsxTable>(); }

}  // namespace quillon::batch
