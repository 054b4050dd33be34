// quillon-batch: scores a CSV file of cases with the core the windows use.
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "batch/batch_scoring.h"

namespace {

const char* const kDescription =
    "Scores a CSV file of raw scores on the Voksian Scale (VOKS) against the built-in norms,\n"
    "with the same tables, checks, percentile ranks, interval estimates and report text as the\n"
    "Quillon windows.\n";

const char* const kFooter = R"(Input: a header row naming the columns (any order, any case), then one case per row.
  required  gender     female, male, f or m
            age_band   16-34, 35-54 or 55+ (also the worksheet's "16 - 34 years", ...)
            raw_score  a number from 5 to 25, read as the worksheet reads it, then truncated
  optional  id         copied to the output
            level      95 or 90 (overrides --level)
            notes      written into the report's notes block; may hold line breaks in quotes
  Other columns are ignored. Comma, semicolon or tab as the delimiter (found from the header
  row); a UTF-8 byte-order mark and CR LF line ends are accepted; empty lines are skipped.

Output (CSV, one row per input row, in input order):
  id,gender,age_band,raw_score,score,level,count_below,count_at,cell_n,pr,pr_lower,pr_upper,error
  pr, pr_lower and pr_upper are percentages with 4 decimals and a decimal point. A refused row
  keeps its input columns, leaves the results empty and says why in error.

Exit status: 0 every row scored; 1 some rows refused (the others are still scored);
  2 usage error, missing required column, or a file that cannot be read or written.

Example:
  $ cat cases.csv
  id,gender,age_band,raw_score
  A1,f,16-34,12
  A2,male,55+,25
  A3,m,35-54,4.9
  $ quillon-batch cases.csv -o scored.csv --report reports.txt
)";

// An output file that replaces its target only when complete: written beside it under a temporary
// name, renamed over it at the end, removed if anything failed.
class AtomicOutput {
 public:
  explicit AtomicOutput(std::string path) : path_(std::move(path)) {}
  // A non-empty temp_ means a temporary file exists that was not renamed, so each early return in
  // main removes it through this destructor.
  ~AtomicOutput() {
    if (!temp_.empty()) std::remove(temp_.c_str());
  }

  // Returns nothing on success, else the path with the system's reason. Must succeed before
  // stream() is written to or Commit() is called.
  std::optional<std::string> Open() {
    struct stat st {};
    // A target that does not exist yet passes, since stat fails. An existing one needs the access
    // test because rename asks for write permission on the directory, not on the file, and would
    // replace a read-only target.
    if (::stat(path_.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || ::access(path_.c_str(), W_OK) != 0))
      return Reason(S_ISDIR(st.st_mode) ? EISDIR : errno);
    // Keeping the temporary file in the target's directory keeps both on one file system, which
    // rename requires: scored.csv is first written as scored.csv. plus six characters chosen by
    // mkstemp.
    std::string pattern = path_ + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return Reason(errno);
    ::close(fd);
    // Set only once mkstemp has created the file, and before the stream opens, so that a failed
    // open still leaves a name for the destructor to remove.
    temp_ = pattern;
    stream_.open(temp_, std::ios::binary | std::ios::trunc);
    if (!stream_) return Reason(errno);
    return std::nullopt;
  }

  std::ostream& stream() { return stream_; }

  // Flush and close are each checked before the rename, since buffered data may fail to reach the
  // disk only then; the old target stays untouched until both succeed. EIO stands in where the
  // stream failed but errno is zero.
  std::optional<std::string> Commit() {
    stream_.flush();
    if (!stream_) return Reason(errno ? errno : EIO);
    stream_.close();
    if (!stream_) return Reason(errno ? errno : EIO);
    if (::rename(temp_.c_str(), path_.c_str()) != 0) return Reason(errno);
    // The temporary name no longer exists after the rename; clearing it leaves the destructor
    // nothing to remove.
    temp_.clear();
    return std::nullopt;
  }

  const std::string& path() const { return path_; }

 private:
  std::string Reason(int error) const { return path_ + ": " + std::strerror(error); }

  std::string path_;
  // Empty before Open() creates the file and again after Commit().
  std::string temp_;
  std::ofstream stream_;
};

int Fail(const std::string& message) {
  std::cerr << "quillon-batch: " << message << "\n";
  return quillon::batch::kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{kDescription, "quillon-batch"};
  app.footer(kFooter);
  std::string input;
  std::string output;
  std::string report;
  quillon::batch::Options options;
  int level = 95;
  app.add_option("INPUT", input, "CSV file of cases, or - for standard input")->required();
  app.add_option("-o,--output", output, "write the scored CSV here instead of standard output");
  app.add_option("--level", level, "interval level where a row has none: 95 (default) or 90")
      ->check(CLI::IsMember({95, 90}));
  app.add_option("--report", report,
                 "also write the text report of every scored row here, as the results window "
                 "would hold them (CR LF line ends)");
  app.add_flag("--summary", options.summary, "list the normative summary in each report");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // Help is also a ParseError in CLI11, so its handler has to come first to keep the exit status
    // 0.
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    // CLI11's own codes for usage errors are dropped in favour of the documented status 2.
    return quillon::batch::kFailed;
  }

  // The dereference relies on the IsMember check, which lets only 95 and 90 through.
  options.level = *quillon::IntervalLevelFromPercent(level);

  std::ifstream file;
  std::istream* in = &std::cin;
  const std::string input_name = input == "-" ? "standard input" : input;
  if (input != "-") {
    struct stat st {};
    if (::stat(input.c_str(), &st) != 0) return Fail(input + ": " + std::strerror(errno));
    // Opening a directory for reading can succeed on POSIX systems, so it is refused here by name.
    if (S_ISDIR(st.st_mode)) return Fail(input + ": " + std::strerror(EISDIR));
    file.open(input, std::ios::binary);
    if (!file) return Fail(input + ": " + std::strerror(errno));
    in = &file;
  }

  // Both outputs are opened before scoring, so an unwritable path is reported before any row is
  // read.
  std::unique_ptr<AtomicOutput> out_file, report_file;
  if (!output.empty()) {
    out_file = std::make_unique<AtomicOutput>(output);
    if (auto error = out_file->Open()) return Fail("cannot write " + *error);
  }
  if (!report.empty()) {
    report_file = std::make_unique<AtomicOutput>(report);
    if (auto error = report_file->Open()) return Fail("cannot write " + *error);
  }
  std::ostream& out = out_file ? out_file->stream() : std::cout;
  const int status = quillon::batch::ScoreCsv(*in, out, report_file ? &report_file->stream() : nullptr,
                                              options, std::cerr, input_name);
  // Only kFailed stops here; with kSomeRefused, status 1, the outputs are still committed.
  if (status == quillon::batch::kFailed) return status;  // the temporary files are removed
  for (AtomicOutput* f : {out_file.get(), report_file.get()})
    if (f)
      if (auto error = f->Commit()) return Fail("cannot write " + *error);
  if (!out_file) {
    // Standard output has no Commit(), so a write error held back by buffering is caught by this
    // flush.
    std::cout.flush();
    if (!std::cout) return Fail("cannot write standard output");
  }
  return status;
}
