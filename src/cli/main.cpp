// quillon-batch: scores a CSV file of cases with the core the windows use.
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "io/batch_scoring.h"
#include "io/binary_table.h"
#include "study/option_table.h"
#include "text/ascii_case.h"
#include "quillon_version.h"
#include "sheet/case_sheet.h"
#include "study/case_sheet_writer.h"
#include "io/safe_file_stream.h"
#include "text/one_line.h"

namespace {

const char* const kDescription =
    "Scores a CSV file, or an SPSS, Stata or SAS data file, of raw scores on the Voksian Scale\n"
    "(VOKS) against the built-in norms, with the same tables, checks, percentile ranks, interval\n"
    "estimates and report text as the Quillon windows.\n";

// Shown by --help below the options. As a raw string it keeps its line breaks and alignment as
// typed. It restates rules that the code holds elsewhere, such as the four decimals of the
// percentages, so a change there needs one here.
const char* const kFooter = R"help(Input: a header row naming the columns (any order, any case), then one case per row.
  required  gender     female, male, f or m, plus the codes of --female and --male
            age_band   16-34, 35-54 or 55+, also written "16 - 34", with an en dash, "55 +",
                       "55 and above" or "16 - 34 years", plus the codes of --band-16-34,
                       --band-35-54 and --band-55
      or    age        years, banded by completed years; under 16, above 120 or not a
                       number is refused
            raw_score  a number from 5 to 25, read as the worksheet reads it (a decimal comma
                       too), then truncated
  optional  id         copied to the output (without it: the data row's number)
            level      95 or 90 for the row; read only when mapped, or when --level is not given
            notes      written into the report's notes block; may hold line breaks in quotes
  Only these columns are read: by the field's own name, or the header --map FIELD=HEADER names;
  --map FIELD= reads FIELD from no column. A row with both an age band and an age is scored by
  the band, one whose band is missing by its age. Empty, NA, N/A and "." are missing in every
  field, and so are the codes of --na (--na FIELD=CODES: in that field alone); a missing field
  is refused as "FIELD is missing".
  Comma, semicolon or tab as the delimiter (found from the header row, or --delimiter); UTF-8,
  UTF-16 with a byte order mark, or --encoding cp1252/latin1; CR LF line ends are accepted;
  empty lines are skipped.

Statistics files: SPSS .sav, .zsav and .por, Stata .dta, SAS .sas7bdat and .xpt are known by
  their content (or --input-format) and read through ReadStat. Their variables stand for the
  header row (--map FIELD=VARIABLE), each case for a data row. Numbers are read as numbers, so
  no decimal separator is involved. A value label counts as a code: a gender coded 1/2 with the
  labels "female"/"male" needs no options, one labelled "weiblich"/"männlich" takes --female
  weiblich --male männlich, and the value itself still matches --female 1. System missing,
  Stata's and SAS's .a to .z, and SPSS's user-missing values are missing; --na applies too.
  Where a field is not found, the message lists the variables with their labels. A file on a
  pipe is copied whole to the scratch folder ($TMPDIR, or /tmp) first.

Output (one row per input row, in input order):
  id,gender,age_band,raw_score,score,level,count_below,count_at,cell_n,pr,pr_lower,pr_upper,error
  pr, pr_lower and pr_upper are percentages with 4 decimals. A refused row keeps its input
  columns, leaves the results empty and says why in error. With --keep-columns every input
  column comes first, as read; an input column named like an output column is renamed
  input_NAME. A kept variable of a statistics file keeps its type, value labels, user-missing
  values, format and variable label in sav and dta, a date or time its meaning on the target's
  clock (ISO 8601 text in CSV and JSON lines: 2025-03-12, 2024-01-02 03:04:05, 03:04:05), and
  its name where the target takes it; a note says what the target package cannot hold and
  lists every name changed. Always UTF-8; LF line ends unless --crlf; --decimal-comma, --output-delimiter and
  --format jsonl change the form. When rows are refused, one line on standard error sums them up
  (--quiet silences it).
  --format xlsx writes an Excel workbook: one sheet, the header row frozen, numbers as numbers.
  --format sav and --format dta write SPSS and Stata files with variable labels; gender and
  age_band are codes there with value labels (1 female, 2 male; 1 16-34, 2 35-54, 3 55+), and
  an echo that is neither is missing (the error column quotes it). These three need -o FILE.
  Without --format, the format follows -o's extension: .csv, .tsv (tabs), .jsonl, .xlsx, .sav,
  .dta; any other name, and -o -, get CSV. An extension that --format contradicts is refused.

Report (--report): an entry for every row, in input order. A scored row's entry is the line
  "Case: ID (data row N)" and its report as the results window shows it; a refused row's entry
  is the one line "Case: ID (data row N) refused: REASON". CR LF line ends.

--table writes the whole norm table (every cell, score 5 to 25 and level) and reads no input.

Outputs: -o and --report take a file name, or - for standard output (not both); /dev/stdout,
  /dev/stderr and /dev/fd/N are the streams themselves. A file is replaced only when the whole
  run succeeded, both outputs together; on any failure every existing output is left as it was.
  Runs writing the same files at once replace them one run at a time, so the output and report
  left behind come from one run; exit status 0 means they are on disk, safe from a power loss.
  An output that is the input itself, or both outputs naming one file, is refused before
  anything is read. Devices and FIFOs (/dev/null) are written directly.

Exit status: 0 every row scored; 1 some rows refused (the others are still scored);
  2 usage error, missing required column, or a file that cannot be read or written.

Examples:
  An SPSS-style CSV export (genders 1 and 2, bands 1 to 3, 999 for missing):
  quillon-batch study.csv --female 1 --male 2 --band-16-34 1 --band-35-54 2 --band-55 3
    --na 999 --keep-columns -o study-scored.csv --report study-reports.txt
  The SPSS file itself (German value labels, 999 declared missing), scored into a workbook:
  quillon-batch study.sav --map gender=geschl --map age_band=altersgr --map raw_score=voks
    --female weiblich --male männlich --keep-columns -o study-scored.xlsx

See also: quillon(1); the R package quillon (voks_score(), voks_table(), voks_report()) and the
  Python module quillon (quillon.score(), quillon.table(), quillon.report()) score with the
  same core.
)help";

// Two names for one file among the input and the outputs: a message naming both, or nothing.
// Outputs are compared as they will be written (links followed, /dev/stdout as the descriptor it
// is); devices such as /dev/null may take both outputs.
std::optional<std::string> SameFileConflict(
    const std::string& input, const std::vector<std::pair<std::string, std::string>>& outputs,
    const std::vector<quillon::OutputTarget>& targets) {
  // Only a regular file can be destroyed by writing over it, so any other input skips the
  // comparison. The empty input that --table passes makes stat fail and is skipped the same way,
  // leaving just the outputs to be compared.
  struct stat in {};
  const bool in_regular = (input == "-" ? ::fstat(STDIN_FILENO, &in) : ::stat(input.c_str(), &in)) == 0 &&
                          S_ISREG(in.st_mode);
  // A bare "-" would tell the user little, so the message shows the stream instead, as in
  // "(standard output)".
  const auto shown = [](const std::string& path, const char* stream) {
    return path == "-" ? std::string("(") + stream + ")" : path;
  };
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    // targets runs parallel to outputs: entry i of both is the same output.
    const quillon::OutputTarget& t = targets[i];
    // Device and inode together identify a file, so another spelling of the path, a link to it or
    // a hard link is caught too.
    if (in_regular && t.exists && t.st.st_dev == in.st_dev && t.st.st_ino == in.st_ino)
      return "the " + outputs[i].first + " " + shown(outputs[i].second, "standard output") +
             " is the input " + shown(input, "standard input") +
             " itself (input file is output file); writing it would destroy the input. Choose "
             "another name.";
    // Looking only at earlier outputs compares each pair once: three outputs give the pairs 1-0,
    // 2-0 and 2-1.
    for (std::size_t j = 0; j < i; ++j) {
      const quillon::OutputTarget& u = targets[j];
      const bool both_descriptor = t.kind == quillon::OutputTarget::Kind::kDescriptor &&
                                   u.kind == quillon::OutputTarget::Kind::kDescriptor &&
                                   t.descriptor == u.descriptor;
      // An existing target that is no regular file, such as /dev/null, never counts here; one that
      // does not exist yet does, since both names could create the same file.
      const bool one_file = (!t.exists || S_ISREG(t.st.st_mode)) && t.SameFileAs(u);
      if (both_descriptor || one_file)
        return "the " + outputs[j].first + " " + shown(outputs[j].second, "standard output") +
               " and the " + outputs[i].first + " " + shown(outputs[i].second, "standard output") +
               " are the same file; one would overwrite the other. Choose two names.";
    }
  }
  return std::nullopt;
}

// Bytes already taken from a stream, then the rest of it.
class PrefixedBuffer : public std::streambuf {
 public:
  // The get area starts as the head itself, so its bytes are read in place, and underflow is first
  // called when they are used up. With an empty head the first read goes straight to the rest.
  PrefixedBuffer(std::string head, std::streambuf& rest) : head_(std::move(head)), rest_(rest) {
    setg(head_.data(), head_.data(), head_.data() + head_.size());
  }

 protected:
  // Refills from the rest once the current bytes are consumed. sgetn gathers up to 64 KiB, so on a
  // slow pipe it waits until the buffer is full or the input ends; a shorter last piece is still
  // handed on, and 0 bytes become end of file.
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    const std::streamsize got = rest_.sgetn(buffer_, sizeof buffer_);
    if (got <= 0) return traits_type::eof();
    setg(buffer_, buffer_, buffer_ + got);
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string head_;
  // Not owned: the stream whose buffer this is must outlive this object, and nobody else may read
  // from it meanwhile, or bytes would go missing here.
  std::streambuf& rest_;
  char buffer_[1 << 16];
};

// Ties the buffer to a stream that reads from it. The buffer is declared first because members are
// built in that order and destroyed in reverse, so the stream never holds a pointer to a buffer
// that is gone.
struct PrefixedInput {
  PrefixedInput(std::string head, std::streambuf& rest) : buffer(std::move(head), rest), stream(&buffer) {}
  PrefixedBuffer buffer;
  std::istream stream;
};

// Tells the user the reason and gives back the failure status, so that main can end with "return
// Fail(...)" at any step.
int Fail(const std::string& message) {
  std::cerr << quillon::OneLine("quillon-batch: " + message) << "\n";
  return quillon::batch::kFailed;
}

}  // namespace

// The case sheets' paper: as asked, else the locale's (LC_ALL, LC_PAPER, LANG).
quillon::sheet::Paper SheetPaper(const std::string& asked) {
  // A paper that was asked for wins over the locale; the word letter in any case gives Letter, any
  // other word A4.
  if (!asked.empty()) return quillon::AsciiLowered(asked) == "letter" ? quillon::sheet::Paper::kLetter : quillon::sheet::Paper::kA4;
  // The first variable that is set and not empty decides alone: an empty LC_ALL is passed over,
  // but a filled one hides LC_PAPER and LANG. With none of them the sheets are A4.
  for (const char* name : {"LC_ALL", "LC_PAPER", "LANG"})
    if (const char* value = std::getenv(name); value && *value) return quillon::sheet::PaperForLocale(value);
  return quillon::sheet::Paper::kA4;
}

// The time the sheets give for the computation: now, in local time; or, where
// SOURCE_DATE_EPOCH is set (the convention for reproducible output), that moment in UTC.
quillon::sheet::SheetTime SheetTimeNow() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  char* end = nullptr;
  const long long fixed = epoch ? std::strtoll(epoch, &end, 10) : 0;
  // The variable counts only when it is a number to its last character: for "86400" end stops at
  // the closing zero byte and the moment is used, while "86400x" or an empty value falls back to
  // the present local time.
  if (epoch && *epoch && end && !*end) {
    now = static_cast<std::time_t>(fixed);
    gmtime_r(&now, &parts);
  } else {
    localtime_r(&now, &parts);
  }
  // struct tm counts years from 1900 and months from 0, so 70 and 0 become 1970 and 1.
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min};
}

// Works in stages whose order matters: the options are parsed and applied, the input is opened and
// its format found, the outputs are resolved and checked against the input and each other, and
// only then are the output files opened, the cases scored and all files committed together. A
// return before the commit leaves existing output files unreplaced, which is why the checks can
// simply end the run.
int main(int argc, char** argv) {
  // A closed standard descriptor would be taken by the next file opened, and rows meant for
  // standard output would land there.
  quillon::OpenClosedStandardDescriptors();
  CLI::App app{kDescription, "quillon-batch"};
  app.footer(kFooter);
  app.set_version_flag("--version", std::string("quillon-batch ") + quillon::kVersion,
                       "print the version and exit");
  quillon::batch::Options options;
  options.message_prefix = "quillon-batch: ";
  std::string input;
  app.add_option("INPUT", input,
                 "CSV file of cases, or an SPSS, Stata or SAS data file; - for standard input");
  // Every option from the one table of them; the values land here by name.
  std::map<std::string, std::string> values;
  // CLI11 keeps references to the entries of these maps and fills them during parse. A std::map
  // does not move its entries when others are added, so references taken in earlier turns of the
  // loop below stay good; a growing vector would break them.
  std::map<std::string, std::vector<std::string>> lists;
  std::map<std::string, bool> flags;
  for (const quillon::study::StudyOption& o : quillon::study::kStudyOptions) {
    // Builds the form CLI11 expects: letter o and name output give "-o,--output", an empty letter
    // gives just "--output".
    const std::string names = (*o.letter ? "-" + std::string(o.letter) + "," : std::string()) + "--" + o.name;
    CLI::Option* option = nullptr;
    switch (o.kind) {
      case quillon::study::OptionKind::kFlag: option = app.add_flag(names, flags[o.name], o.help); break;
      case quillon::study::OptionKind::kValue: option = app.add_option(names, values[o.name], o.help); break;
      case quillon::study::OptionKind::kRepeatable:
        // One value each time: a second word is the input, not another value.
        option = app.add_option(names, lists[o.name], o.help)->allow_extra_args(false);
        break;
    }
    if (*o.value_name) option->type_name(o.value_name);
    if (o.allowed) {
      std::vector<std::string> allowed;
      // The list of allowed values ends with a null pointer, so an entry of the option table
      // without that end would be read past its last value.
      for (const char* const* v = o.allowed; *v; ++v) allowed.emplace_back(*v);
      // Any letter case passes this check, so code that compares such a value later has to lower
      // it first, as is done below for the formats and the paper.
      option->check(CLI::IsMember(allowed, CLI::ignore_case));
    }
  }
  // Help and version arrive as exceptions derived from ParseError, so their handlers must stand
  // before the general one; otherwise asking for help would end with the failure status.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // CLI11 prints the message here, but its own exit code is dropped in favour of the one status
    // the tool documents for usage errors.
    app.exit(e);
    return quillon::batch::kFailed;
  }
  // Counts appearances on the command line, which tells an option given with an empty value from
  // one not given at all. The name must be in the option table, as CLI11 throws for one it does
  // not know.
  const auto given_option = [&app](const char* name) { return app.count(std::string("--") + name) > 0; };
  const std::string output = values["output"];
  const std::string report = values["report"];
  const std::string case_sheets = values["case-sheets"];
  const std::string input_format = values["input-format"];
  const bool table = flags["table"];
  options.quiet = flags["quiet"];

  // The options' own rules, shared with the browser page: each as given, by its name. The
  // command line's own (the files, the input's format, quiet) and those -o's extension bears on
  // are taken apart.
  std::vector<std::pair<std::string, std::string>> given;
  // The pairs are collected in the order of the option table, not of the command line; only the
  // values of one repeatable option keep the order in which they were typed.
  for (const quillon::study::StudyOption& o : quillon::study::kStudyOptions) {
    const std::string name = o.name;
    if (!given_option(o.name) || name == "table" || name == "output" || name == "report" ||
        name == "case-sheets" || name == "paper" ||
        name == "quiet" || name == "input-format" || name == "format" || name == "output-delimiter")
      continue;
    switch (o.kind) {
      case quillon::study::OptionKind::kFlag: given.emplace_back(name, flags[name] ? "1" : "0"); break;
      case quillon::study::OptionKind::kValue: given.emplace_back(name, values[name]); break;
      case quillon::study::OptionKind::kRepeatable:
        for (const std::string& v : lists[name]) given.emplace_back(name, v);
        break;
    }
  }
  // Lowered because it is compared with the extension's format below: --format XLSX with -o a.xlsx
  // must agree.
  std::string format = given_option("format") ? quillon::AsciiLowered(values["format"]) : "csv";
  std::string output_delimiter = values["output-delimiter"];
  // The output's format follows -o's extension unless --format names it; both given must agree.
  if (const auto by_name = output.empty() || output == "-" ? std::nullopt
                                                            : quillon::batch::FormatOfExtension(output)) {
    // An extension that stands for tabs sets the delimiter only where none was asked for, so -o
    // a.tsv with --output-delimiter still follows the option.
    if (by_name->tabs && output_delimiter.empty()) output_delimiter = "tab";
    if (!given_option("format")) {
      format = by_name->format;
    } else if (format != by_name->format) {
      return Fail("-o " + output + " names a ." + by_name->format + " file by its extension, but --format " +
                  format + " was given; leave one out, or make them agree");
    }
  }
  if (!output_delimiter.empty()) given.emplace_back("output-delimiter", output_delimiter);
  // Passed on even when it is only the default, so the format is always set through ApplyOption
  // like the other options.
  given.emplace_back("format", format);
  for (const auto& [name, value] : given)
    if (auto problem = quillon::batch::ApplyOption(options, name, value))
      return Fail(quillon::study::Describe(*problem, quillon::study::kCommandLineOptionWords));
  using quillon::batch::Format;
  // Reads options.format, so it has to come after the loop that applies the options.
  const bool binary_output = options.format != Format::kCsv && options.format != Format::kJsonl;
  // Called once all options are in place, since a rule on how options combine cannot be judged
  // while they are still being applied one by one.
  if (auto problem = quillon::batch::CheckOptions(options))
    return Fail(quillon::study::Describe(*problem, quillon::study::kCommandLineOptionWords));
  if (table && !input.empty()) return Fail("--table reads no input; leave INPUT out");
  if (table && !report.empty()) return Fail("--table writes no report");
  if (table && !case_sheets.empty()) return Fail("--table writes no case sheets");
  if (!table && input.empty()) return Fail("INPUT is required (or --table); see --help");
  // Progress is wanted only where standard error is a terminal; in a log file or pipe it would be
  // clutter.
  options.progress = ::isatty(STDERR_FILENO) == 1;

  // The file, the pointer to the stream in use and the wrapper for a pipe are declared out here
  // because they have to live until the scoring below has read them.
  std::ifstream file;
  std::istream* in = &std::cin;
  std::unique_ptr<PrefixedInput> piped_input;
  const std::string input_name = input == "-" ? "standard input" : input;
  // The format: as asked, else from the first bytes where they can be read without taking them
  // from a pipe.
  using quillon::batch::InputFormat;
  const std::string lowered_format = quillon::AsciiLowered(input_format);
  // CSV is only a starting value when no format was asked for; the first bytes decide further
  // down. The dereference needs a name that InputFormatFromName knows, so the option table may
  // allow only such names.
  InputFormat read_as = input_format.empty() ? InputFormat::kCsv
                                             : *quillon::batch::InputFormatFromName(lowered_format);
  // What the statistics reader opens. It may become a /proc name below, while input_name stays
  // what messages call the input.
  std::string stat_path = input;
  // A statistics file is read by seeking through it: one on a pipe (standard input, a FIFO,
  // <(...)) is first copied whole into a nameless scratch file.
  int spooled = -1;
  // Closes the scratch file on every way out of main. It holds a reference because the descriptor
  // is made later, if at all; -1 means there is none. The file must stay open until scoring ends,
  // as stat_path then names it through its descriptor.
  struct CloseSpool {
    int& fd;
    ~CloseSpool() {
      if (fd >= 0) ::close(fd);
    }
  } close_spool{spooled};
  // Copies the head and then the rest of the stream to the scratch file. On success it returns
  // nothing and has set stat_path and the input size; otherwise it returns the message for the
  // user.
  const auto spool = [&](std::istream& stream, const std::string& head, InputFormat format) -> std::optional<std::string> {
    spooled = quillon::batch::OpenScratchFile();
    if (spooled < 0)
      return input_name + " is a pipe holding " + quillon::batch::InputFormatDescription(format) +
             ", which must be read whole, and no scratch file can be made in " +
             quillon::batch::ScratchFolder() + ": " + std::strerror(errno);
    // Repeats until all bytes are out, since write may take only part of them. An interrupted call
    // is tried again, any other failure gives false with the reason in errno, and a size of 0
    // succeeds without writing.
    const auto put = [&](const char* data, std::size_t size) {
      for (std::size_t done = 0; done < size;) {
        const ssize_t wrote = ::write(spooled, data + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
      }
      return true;
    };
    // The head was already taken from the pipe, so it has to go in first or the copy would lack
    // its beginning.
    bool ok = put(head.data(), head.size());
    std::vector<char> buffer(1 << 16);
    std::uint64_t size = head.size();
    while (ok && stream) {
      // The last read usually comes up short and sets the stream's fail state, yet its bytes still
      // count, so gcount is written before the loop tests the stream again. With 100,000 bytes
      // after a head of 1,024, the reads give 65,536 and 34,464 and the size ends at 101,024.
      stream.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      const auto got = static_cast<std::size_t>(stream.gcount());
      ok = put(buffer.data(), got);
      size += got;
    }
    if (!ok)
      return input_name + " is a pipe holding " + quillon::batch::InputFormatDescription(format) +
             ", and its copy in the scratch folder " + quillon::batch::ScratchFolder() +
             " cannot be written: " + std::strerror(errno);
    // The loop ends alike at the end of the input and on a read error; only the bad state tells a
    // broken read from a complete copy.
    if (stream.bad()) return input_name + ": the pipe could not be read to its end";
    // Opening this name gives a new file position at the start, so the scratch file needs no
    // rewinding after the copy.
    stat_path = "/proc/self/fd/" + std::to_string(spooled);
    options.input_size = size;
    return std::nullopt;
  };
  // The first bytes of a pipe, taken to tell its format (and handed back in front of the rest
  // when it is a CSV file after all).
  const auto take_head = [](std::istream& stream) {
    std::string head(1024, '\0');
    // Waits for 1,024 bytes or the end of the input. A pipe of 300 bytes gives a head of 300.
    stream.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(stream.gcount()));
    // A short input has set the end and fail states, which would stop the next reader before it
    // begins. They are cleared, but a bad state is kept so that a real read error is not lost.
    stream.clear(stream.rdstate() & ~std::ios::failbit & ~std::ios::eofbit);
    return head;
  };
  if (!table) {
    struct stat st {};
    const bool from_stdin = input == "-";
    if (!from_stdin) {
      if (::stat(input.c_str(), &st) != 0) return Fail(input + ": " + std::strerror(errno));
      // Opening a directory for reading can succeed and fail only at the first read, so it is
      // refused here with the usual words.
      if (S_ISDIR(st.st_mode)) return Fail(input + ": " + std::strerror(EISDIR));
      file.open(input, std::ios::binary);
      if (!file) return Fail(input + ": " + std::strerror(errno));
      in = &file;
    } else if (::fstat(STDIN_FILENO, &st) != 0) {
      // If standard input cannot be examined, its mode is set to 0, which is no regular file, and
      // it is read once like a pipe.
      st.st_mode = 0;
    }
    const bool regular = S_ISREG(st.st_mode);
    if (regular) {
      options.input_size = static_cast<std::uint64_t>(st.st_size);
      if (input_format.empty()) {
        std::string head(1024, '\0');
        const int fd = from_stdin ? STDIN_FILENO : -1;
        if (from_stdin) {
          // pread does not move the position of standard input, so a CSV reader that follows still
          // gets these bytes.
          const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
          head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        } else {
          file.read(head.data(), static_cast<std::streamsize>(head.size()));
          head.resize(static_cast<std::size_t>(file.gcount()));
          // A file shorter than the head leaves the fail state set, and seekg does nothing in that
          // state, so clear has to come first.
          file.clear();
          file.seekg(0);
        }
        read_as = quillon::batch::SniffInputFormat(head);
      }
      // A statistics file is opened by name, so a regular file on standard input is reached
      // through its /proc name; a CSV is read from the stream itself.
      if (from_stdin && read_as != InputFormat::kCsv) stat_path = "/proc/self/fd/0";
    } else {
      // A pipe or a device: read once, so its head is kept for whichever reader takes it.
      std::string head = take_head(*in);
      if (input_format.empty()) read_as = quillon::batch::SniffInputFormat(head);
      if (read_as != InputFormat::kCsv) {
        if (auto problem = spool(*in, head, read_as)) return Fail(*problem);
      } else {
        // The head is put back in front of the stream's own buffer. From here on the input is read
        // through this wrapper alone, since the old stream no longer has the first bytes.
        piped_input = std::make_unique<PrefixedInput>(std::move(head), *in->rdbuf());
        in = &piped_input->stream;
      }
    }
  }
  if (binary_output && output.empty() && ::isatty(STDOUT_FILENO))
    return Fail("--format " + format + " writes a binary file; name it with -o FILE");

  // An empty name, as from an unset shell variable, would otherwise look as if the option had not
  // been given, and the run would quietly write no report.
  if (report.empty() && app.count("--report") > 0)
    return Fail("--report needs a file name, or - for standard output");
  if (output.empty() && app.count("--output") > 0)
    return Fail("-o needs a file name, or - for standard output");
  std::vector<std::pair<std::string, std::string>> outputs;
  // The table of results is always entry 0, with "-" when -o is absent; code below relies on that
  // index.
  outputs.emplace_back("output", output.empty() ? "-" : output);
  if (case_sheets.empty() && app.count("--case-sheets") > 0) return Fail("--case-sheets needs a file name");
  if (!report.empty()) outputs.emplace_back("report", report);
  if (!case_sheets.empty()) outputs.emplace_back("case sheets", case_sheets);
  std::vector<quillon::OutputTarget> targets;
  try {
    // Keeps the order of outputs, which SameFileConflict needs to pair each target with its name.
    for (const auto& [role, path] : outputs) targets.push_back(quillon::ResolveOutputTarget(path, "cannot write"));
  } catch (const quillon::FileWriteError& e) {
    return Fail(e.what());
  }
  // This commonest clash gets words of its own; the general check that follows covers other shared
  // descriptors and runs with three outputs.
  if (outputs.size() == 2 && targets[0].kind == quillon::OutputTarget::Kind::kDescriptor &&
      targets[1].kind == quillon::OutputTarget::Kind::kDescriptor &&
      targets[0].descriptor == STDOUT_FILENO && targets[1].descriptor == STDOUT_FILENO)
    return Fail("-o - and --report - both ask for standard output; only one of them can have it");
  if (auto conflict = SameFileConflict(table ? std::string() : input, outputs, targets))
    return Fail(*conflict + " Nothing was written.");

  // Every output is written in full before any is committed: all are replaced together at the
  // end, or none.
  quillon::RemoveTemporaryFilesOnSignals();
  std::unique_ptr<quillon::SafeFileStream> out_file, report_file, sheets_file;
  try {
    out_file = std::make_unique<quillon::SafeFileStream>(outputs[0].second);
    if (!report.empty()) report_file = std::make_unique<quillon::SafeFileStream>(report);
    if (!case_sheets.empty()) sheets_file = std::make_unique<quillon::SafeFileStream>(case_sheets);
  } catch (const quillon::FileWriteError& e) {
    return Fail(e.what());
  }
  int status = quillon::batch::kAllScored;
  // Null means that no report was asked for; the scoring functions take it in that form.
  std::ostream* report_stream = report_file ? &report_file->stream() : nullptr;
  // Declared after sheets_file because it writes to that file's stream: it is destroyed first,
  // while the stream still exists.
  std::optional<quillon::study::CaseSheetWriter> sheets;
  if (sheets_file)
    sheets.emplace(sheets_file->stream(), SheetPaper(values["paper"]), SheetTimeNow());
  quillon::study::ReportSink* sheet_sink = sheets ? &*sheets : nullptr;
  try {
    if (table)
      status = quillon::batch::WriteNormTable(out_file->stream(), options, std::cerr);
    else if (read_as != InputFormat::kCsv)
      status = quillon::batch::ScoreStatFile(stat_path, read_as, out_file->stream(), report_stream,
                                             options, std::cerr, input_name, sheet_sink);
    else
      status = quillon::batch::ScoreCsv(*in, out_file->stream(), report_stream, options, std::cerr,
                                        input_name, sheet_sink);
    // The sheets are completed only when the scoring did not fail. Finish stands inside the try
    // block because its exceptions need the same handling as those thrown while rows are scored.
    if (sheets && status != quillon::batch::kFailed) sheets->Finish();
  } catch (const std::runtime_error& e) {
    // A case sheet that cannot be made (a note with a character no font shows): nothing is kept.
    return Fail(std::string("--case-sheets ") + case_sheets + ": " + e.what() + "; nothing was written");
  }
  for (const auto* f : {out_file.get(), report_file.get(), sheets_file.get()})
    if (f && f->error()) return Fail(*f->error());  // the temporary files go with them
  // Refused rows do not stop the run here: only the failed status returns before the commit, so a
  // table with some refused rows is still put in place.
  if (status == quillon::batch::kFailed) return status;
  try {
    // Borrowed pointers to the files inside the streams above, which must therefore live until the
    // commit is done.
    std::vector<quillon::SafeFile*> files;
    for (quillon::SafeFileStream* f : {out_file.get(), report_file.get(), sheets_file.get()})
      if (f) {
        // Bytes still in the buffer are pushed out first, so that a full disk shows as an error
        // now, before any of the files is committed.
        f->stream().flush();
        if (f->error()) return Fail(*f->error());
        files.push_back(&f->file());
      }
    // Filled by the commit with the folders that take no lock. They lead only to a note, and only
    // when there is more than one file to keep together; the exit status stays as it was.
    std::vector<std::string> unlocked;
    quillon::CommitTogether(files, &unlocked);
    // The promise that an output and its report come from one run rests on the folder's lock.
    if (files.size() > 1)
      for (const std::string& folder : unlocked)
        std::cerr << quillon::OneLine("quillon-batch: note: the folder " + folder +
                                      " takes no lock, so runs writing these files at the same time "
                                      "may leave one run's output beside another's report")
                  << "\n";
  } catch (const quillon::FileWriteError& e) {
    return Fail(e.what());
  }
  // Reached only after the commit, with the status that the scoring or the norm table gave.
  return status;
}
