// The Excel workbook: one sheet, the header row in bold and frozen, numbers as numbers (the
// percentages shown with their four decimals), texts as texts, and a kept date or time of a
// statistics file as a date or time of the sheet. Written by libxlsxwriter in its
// constant-memory mode, so a million rows cost no more memory than ten.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "io/binary_table.h"
#include "io/table_writer.h"
#include "engine/case_vocabulary.h"

namespace quillon::batch {
namespace {

// Sheet widths in characters: room for the values the column holds, not only its name.
int ColumnWidth(const std::string& name) {
  static const std::pair<std::string_view, int> kWidths[] = {
      {"id", 12},      {"gender", 9},  {"age_band", 10}, {"raw_score", 11}, {"score", 7},
      {"level", 7},    {"count_below", 12}, {"count_at", 10}, {"cell_n", 8}, {"pr", 9},
      {"pr_lower", 10}, {"pr_upper", 10}, {"error", 60}};
  const int own = static_cast<int>(name.size()) + 2;
  for (const auto& [n, w] : kWidths)
    if (name == n) return std::max(w, own);
  return std::clamp(own, 10, 40);
}

// libxlsxwriter tells its troubles on standard error, in its own words and with its source
// lines. While it works, standard error goes to a nameless memory file instead; the tool says
// what went wrong in one line of its own, with the cause read from what the library said.
class LibraryMessages {
 public:
  LibraryMessages() {
    memory_ = ::memfd_create("quillon-xlsx-messages", MFD_CLOEXEC);
    if (memory_ < 0) return;
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    if (saved_ < 0 || ::dup2(memory_, STDERR_FILENO) < 0) Restore();
  }
  ~LibraryMessages() {
    Restore();
    if (memory_ >= 0) ::close(memory_);
  }
  LibraryMessages(const LibraryMessages&) = delete;
  LibraryMessages& operator=(const LibraryMessages&) = delete;

  // Standard error back where it was.
  void Release() { Restore(); }

  // The system's reason the library quoted ("No space left on device"), or empty. Releases
  // standard error first.
  std::string Cause() {
    Restore();
    if (memory_ < 0) return {};
    std::string text(4096, '\0');
    const ssize_t got = ::pread(memory_, text.data(), text.size(), 0);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    constexpr std::string_view kMark = "System error = ";
    const auto at = text.find(kMark);
    if (at == std::string::npos) return {};
    const auto start = at + kMark.size();
    return text.substr(start, text.find_first_of("\r\n.", start) - start);
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  int memory_ = -1;
  int saved_ = -1;
};

// A workbook's text may hold _xHHHH_ escapes (an XML-forbidden character, say), and readers
// decode them: a text that holds such a sequence literally is written with its underscore
// escaped, _x005F_xHHHH_, so that it reads back as written.
std::string EscapedText(std::string_view text) {
  const auto is_hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && is_hex(text[i + 2]) &&
        is_hex(text[i + 3]) && is_hex(text[i + 4]) && is_hex(text[i + 5]) && text[i + 6] == '_')
      out += "_x005F";
    out += text[i];
  }
  return out;
}

// 1 March 1900: the sheet's serials before it are off by the leap day 1900 never had, and
// dates before 1900 have none. 1 January 10000: the first day a sheet cannot show.
constexpr double kFirstTrueSerial = 61;
constexpr double kPastLastSerial = 2958466;

bool IsPercentage(const std::string& name) { return name == "pr" || name == "pr_lower" || name == "pr_upper"; }

// The sheet's own limit, less its header row.
static_assert(kXlsxMaxRows == LXW_ROW_MAX - 1);

class XlsxTable : public BinaryTable {
 public:
  explicit XlsxTable(std::size_t max_rows) : max_rows_(max_rows) {}

  ~XlsxTable() override {
    if (workbook_) {
      const LibraryMessages quiet;  // a run that failed: what it wrote is scratch
      workbook_close(workbook_);
    }
    if (fd_ >= 0) ::close(fd_);
  }

  void Header(const std::vector<std::string>& names, const std::vector<StatVariable>& kept) override {
    if (names.size() > LXW_COL_MAX) {
      error_ = "an Excel sheet holds at most 16,384 columns; this output has " +
               std::to_string(names.size()) + " (leave out --keep-columns, or write --format csv)";
      return;
    }
    fd_ = OpenScratchFile();
    if (fd_ < 0) {
      error_ = "cannot make a scratch file for the workbook in " + ScratchFolder() + ": " + std::strerror(errno);
      return;
    }
    // The workbook is written into the nameless file through its /proc name: nothing to clean up
    // if the run is cut short.
    path_ = "/proc/self/fd/" + std::to_string(fd_);
    // The library's own scratch files (the sheet's rows) go where ours do.
    scratch_folder_ = ScratchFolder();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    options.tmpdir = scratch_folder_.data();
    {
      LibraryMessages messages;
      workbook_ = workbook_new_opt(path_.c_str(), &options);
      if (!workbook_ || !(sheet_ = workbook_add_worksheet(workbook_, "Scores"))) {
        const int error = errno;
        std::string cause = messages.Cause();
        if (cause.empty() && error != 0) cause = std::strerror(error);
        error_ = "cannot start the workbook in the scratch folder " + scratch_folder_ +
                 (cause.empty() ? std::string() : ": " + cause);
        return;
      }
    }
    lxw_format* bold = workbook_add_format(workbook_);
    format_set_bold(bold);
    lxw_format* percent = workbook_add_format(workbook_);
    format_set_num_format(percent, "0.0000");
    // A date column's cell that is no date (its ISO text, a value label) is text, not a date.
    text_style_ = workbook_add_format(workbook_);
    format_set_num_format(text_style_, "@");
    // A kept date or time column's cells: the sheet's own dates and times, as the source's format
    // shows them.
    const auto number_format = [&](const char* pattern) {
      lxw_format* f = workbook_add_format(workbook_);
      format_set_num_format(f, pattern);
      return f;
    };
    lxw_format* date = number_format("yyyy-mm-dd");
    lxw_format* month = number_format("yyyy-mm");
    lxw_format* date_time = number_format("yyyy-mm-dd hh:mm:ss");
    lxw_format* date_time_ms = number_format("yyyy-mm-dd hh:mm:ss.000");
    lxw_format* duration = number_format("[h]:mm:ss");
    lxw_format* duration_ms = number_format("[h]:mm:ss.000");
    formats_.assign(names.size(), nullptr);
    clocks_.assign(names.size(), StatClock::kNone);
    labelled_.assign(names.size(), false);
    for (std::size_t c = 0; c < names.size(); ++c) {
      // A Stata year is the year's number.
      if (c < kept.size() && kept[c].clock != StatClock::kNone && kept[c].clock != StatClock::kStataYears) {
        const StatVariable& v = kept[c];
        clocks_[c] = v.clock;
        labelled_[c] = !v.value_labels.empty();
        const bool ms = v.second_decimals > 0;
        formats_[c] = ClockIsTime(v.clock)       ? (v.second_decimals > 0 ? duration_ms : duration)
                      : v.clock == StatClock::kStataMonths ? month
                      : ClockIsDate(v.clock)      ? date
                      : ms                        ? date_time_ms
                                                  : date_time;
      }
      if (IsPercentage(names[c]) && c >= kept.size()) formats_[c] = percent;
      worksheet_set_column(sheet_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                           ColumnWidth(names[c]), formats_[c]);
    }
    worksheet_freeze_panes(sheet_, 1, 0);
    for (std::size_t c = 0; c < names.size(); ++c)
      if (!Check(worksheet_write_string(sheet_, 0, static_cast<lxw_col_t>(c), EscapedText(names[c]).c_str(), bold)))
        return;
  }

  bool Row(const Field* fields, std::size_t count) override {
    if (!error_.empty()) return false;
    if (row_ >= max_rows_) {
      error_ = "an Excel sheet holds at most " + WithThousands(static_cast<long long>(max_rows_)) +
               " rows below its header; this input has more (write --format csv, sav or dta)";
      return false;
    }
    ++row_;
    for (std::size_t c = 0; c < count; ++c) {
      const Field& f = fields[c];
      const auto col = static_cast<lxw_col_t>(c);
      // A date column's cell is its date unless a value label stands for it.
      if (clocks_[c] != StatClock::kNone && f.stored && !f.stored->tag && std::isfinite(f.stored->number) &&
          (!labelled_[c] || f.text == IsoText(f.stored->number, clocks_[c]))) {
        // A date the sheet can show is a date cell; one before 1 March 1900 or after 9999, and a
        // negative duration, stay their ISO text: as a number under a date style they would
        // read as another date.
        const double serial = ExcelSerial(f.stored->number, clocks_[c]);
        const bool shown = ClockIsTime(clocks_[c]) ? serial >= 0 : serial >= kFirstTrueSerial && serial < kPastLastSerial;
        if (shown ? !Check(worksheet_write_number(sheet_, row_, col, serial, formats_[c]))
                  : !Check(worksheet_write_string(sheet_, row_, col, std::string(f.text).c_str(), text_style_)))
          return false;
      } else if (f.kind == Field::kNumber) {
        double value = f.value;
        if (!f.has_value) std::from_chars(f.text.data(), f.text.data() + f.text.size(), value);
        lxw_format* format = clocks_[c] == StatClock::kNone ? formats_[c] : nullptr;
        if (!Check(worksheet_write_number(sheet_, row_, col, value, format))) return false;
      } else if (f.kind == Field::kText && !f.text.empty()) {
        text_ = EscapedText(f.text.substr(0, f.text.find('\0')));
        if (!Check(worksheet_write_string(sheet_, row_, col, text_.c_str(), clocks_[c] == StatClock::kNone ? nullptr : text_style_)))
          return false;
      }
    }
    return true;
  }

  bool Finish(std::ostream& out) override {
    if (!error_.empty()) return false;
    lxw_workbook* workbook = workbook_;
    workbook_ = nullptr;
    LibraryMessages messages;
    errno = 0;
    if (const lxw_error e = workbook_close(workbook); e != LXW_NO_ERROR) {
      const int error = errno;
      std::string cause = messages.Cause();
      if (cause.empty() && error != 0) cause = std::strerror(error);
      if (cause.empty()) cause = lxw_strerror(e);
      error_ = "cannot write the workbook in the scratch folder " + scratch_folder_ + ": " + cause;
      return false;
    }
    messages.Release();
    char buffer[1 << 16];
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
  bool Check(lxw_error e) {
    if (e == LXW_NO_ERROR) return true;
    if (e == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
      error_ = "data row " + std::to_string(row_) + " holds a text longer than the 32,767 characters "
               "an Excel cell takes (write --format csv)";
    else
      error_ = std::string("cannot write the workbook: ") + lxw_strerror(e);
    return false;
  }

  std::size_t max_rows_;
  int fd_ = -1;
  std::string path_;
  std::string scratch_folder_;
  lxw_workbook* workbook_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  std::vector<lxw_format*> formats_;
  std::vector<StatClock> clocks_;  // a kept date or time column's clock
  lxw_format* text_style_ = nullptr;
  std::vector<bool> labelled_;  // a date column with value labels
  lxw_row_t row_ = 0;
  std::string text_;
};

}  // namespace

std::unique_ptr<BinaryTable> MakeXlsxTable(std::size_t max_rows) {
  return std::make_unique<XlsxTable>(max_rows);
}

}  // namespace quillon::batch
