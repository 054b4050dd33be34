#include "io/stat_file_reader.h"

#include "io/stata_texts.h"

#if QUILLON_STAT_FILES
#include <fcntl.h>
#include <readstat.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/readstat_value_facts.h"
#include "io/sav_cases.h"
#endif

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <map>
#include <unordered_map>

#include "text/ascii_case.h"
#include "text/number_format.h"
#include "text/one_line.h"
#include "text/text_encoding.h"
#include "engine/case_reader.h"
#include "engine/case_vocabulary.h"

namespace quillon::batch {
#if QUILLON_STAT_FILES
namespace {

// The widest text SPSS has.
constexpr std::size_t kSpssWidestText = 32767;

// The header's case count in an SPSS .sav or .zsav file: a 32-bit integer, -1 when not known.
constexpr off_t kSavCaseCountAt = 80;

struct LabelSet {
  std::map<double, std::string> numbers;
  std::unordered_map<std::string, std::string> texts;
  std::unordered_map<char, std::string> tags;  // Stata's .a to .z
  std::vector<StatValueLabel> in_order;         // all of them, as the file lists them
};

struct VariableInfo {
  std::string label_set;  // the name of its value labels, or empty
  bool numeric = false;
  std::size_t storage_width = 0;  // ReadStat's, before it is read as the format declares it
  const LabelSet* labels = nullptr;  // that set, once the dictionary is read, where the file has it
};

class CellMaker;

// What both passes over the file share: the dictionary from the first, the row from the second.
struct Parse {
  StatRowSink* sink = nullptr;
  InputFormat format = InputFormat::kSav;
  std::vector<StatVariable> variables;
  std::vector<VariableInfo> info;
  std::unordered_map<std::string, LabelSet> label_sets;
  long declared_rows = -1;  // -1: the format does not say
  long declared_variables = -1;
  bool variables_counted = true;  // false: the file declares no count, and it was passed
  long rows = 0;
  StatFileInfo file;
  std::string detail;  // ReadStat's own words on the last problem
  std::optional<StataTexts> strls;  // a Stata file's texts, where they are read here
  std::optional<Encoding> strl_encoding;  // --encoding, for the texts read here
  std::string strl_problem;         // why a text cannot be read whole

  // The row being read: the cells and the texts they point into.
  std::vector<StatCell> cells;
  std::vector<std::string> display;
  std::vector<std::string> text;
  std::vector<bool> seen;
  // Each variable's ReadStat variable, as the data pass's values name them (its parser's own:
  // the values come in that pass alone).
  std::vector<const readstat_variable_t*> variable_at;
  std::size_t next_variable = 0;
  int pending = 0;
  bool stopped = false;
  bool number_texts_elsewhere = false;  // the sink's threads make the plain numbers' texts
  std::shared_ptr<const CellMaker> maker;  // once the dictionary is read
};

int OnMetadata(readstat_metadata_t* metadata, void* ctx) {
  auto& p = *static_cast<Parse*>(ctx);
  p.declared_rows = readstat_get_row_count(metadata);
  p.declared_variables = readstat_get_var_count(metadata);
  const char* label = readstat_get_file_label(metadata);
  p.file.label = label ? label : "";
  const char* encoding = readstat_get_file_encoding(metadata);
  p.file.declared_encoding = encoding ? encoding : "";
  return p.declared_variables > static_cast<long>(kMaxStatVariables) ? READSTAT_HANDLER_ABORT
                                                                      : READSTAT_HANDLER_OK;
}

StatStorage Storage(readstat_type_t type) {
  switch (type) {
    case READSTAT_TYPE_INT8: return StatStorage::kInt8;
    case READSTAT_TYPE_INT16: return StatStorage::kInt16;
    case READSTAT_TYPE_INT32: return StatStorage::kInt32;
    case READSTAT_TYPE_FLOAT: return StatStorage::kFloat;
    case READSTAT_TYPE_DOUBLE: return StatStorage::kDouble;
    case READSTAT_TYPE_STRING:
    case READSTAT_TYPE_STRING_REF: break;
  }
  return StatStorage::kText;
}

int OnVariable(int index, readstat_variable_t* variable, const char* val_labels, void* ctx) {
  auto& p = *static_cast<Parse*>(ctx);
  const auto i = static_cast<std::size_t>(index);
  if (i >= kMaxStatVariables) {
    p.declared_variables = index + 1L;
    p.variables_counted = false;
    return READSTAT_HANDLER_ABORT;
  }
  if (p.variables.size() <= i) {
    p.variables.resize(i + 1);
    p.info.resize(i + 1);
  }
  const char* name = readstat_variable_get_name(variable);
  const char* label = readstat_variable_get_label(variable);
  const char* format = readstat_variable_get_format(variable);
  StatVariable& v = p.variables[i];
  v.name = name ? name : "";
  v.label = label ? label : "";
  v.format = format ? format : "";
  v.storage = Storage(readstat_variable_get_type(variable));
  v.width = readstat_variable_get_storage_width(variable);
  v.long_text = readstat_variable_get_type(variable) == READSTAT_TYPE_STRING_REF;
  // ReadStat counts a Stata strN's closing zero byte in its width (str5 is 6 wide): written
  // back, each pass would widen it by one.
  if (p.format == InputFormat::kDta && v.storage == StatStorage::kText && !v.long_text && v.width > 0) --v.width;
  if (v.long_text) v.width = 0;
  v.display_width = readstat_variable_get_display_width(variable);
  v.measure = static_cast<StatMeasure>(readstat_variable_get_measure(variable));
  v.alignment = static_cast<StatAlignment>(readstat_variable_get_alignment(variable));
  const bool spss = p.format == InputFormat::kSav || p.format == InputFormat::kPor;
  v.package = spss ? StatPackage::kSpss : p.format == InputFormat::kDta ? StatPackage::kStata : StatPackage::kSas;
  // ReadStat gives an SPSS text's width in whole 8-byte blocks (A2 is 8 wide); its format says
  // how wide it was declared.
  if (spss && v.storage == StatStorage::kText && v.format.size() > 1 && (v.format[0] == 'A' || v.format[0] == 'a')) {
    const std::size_t declared = std::strtoul(v.format.c_str() + 1, nullptr, 10);
    if (declared > 0 && declared < v.width) v.width = declared;
  }
  const StatTime time = v.storage == StatStorage::kText ? StatTime{} : TimeOfFormat(v.format, v.package);
  v.clock = time.clock;
  v.shows = time.shows;
  v.second_decimals = time.decimals;
  v.missing.clear();
  for (int r = 0; r < readstat_variable_get_missing_ranges_count(variable); ++r) {
    const readstat_value_t lo = readstat_variable_get_missing_range_lo(variable, r);
    const readstat_value_t hi = readstat_variable_get_missing_range_hi(variable, r);
    StatMissing m;
    if (readstat_value_type_class(lo) == READSTAT_TYPE_CLASS_STRING) {
      m.text_lo = readstat_string_value(lo) ? readstat_string_value(lo) : "";
      m.text_hi = readstat_string_value(hi) ? readstat_string_value(hi) : "";
    } else {
      m.lo = readstat_double_value(lo);
      m.hi = readstat_double_value(hi);
    }
    v.missing.push_back(std::move(m));
  }
  p.info[i] = {val_labels ? val_labels : "",
               readstat_variable_get_type_class(variable) == READSTAT_TYPE_CLASS_NUMERIC,
               readstat_variable_get_storage_width(variable)};
  return READSTAT_HANDLER_OK;
}

int OnNote(int, const char* note, void* ctx) {
  if (note && *note) static_cast<Parse*>(ctx)->file.notes.emplace_back(note);
  return READSTAT_HANDLER_OK;
}

// The second pass meets the dictionary again; it was taken in the first.
int OnVariableAgain(int, readstat_variable_t*, const char*, void*) { return READSTAT_HANDLER_OK; }

int OnValueLabel(const char* set_name, readstat_value_t value, const char* label, void* ctx) {
  auto& p = *static_cast<Parse*>(ctx);
  LabelSet& set = p.label_sets[set_name ? set_name : ""];
  const std::string text = label ? label : "";
  StatValueLabel in_order;
  in_order.label = text;
  if (readstat_value_is_tagged_missing(value)) {
    set.tags[in_order.tag = readstat_value_tag(value)] = text;
  } else if (readstat_value_type_class(value) == READSTAT_TYPE_CLASS_STRING) {
    in_order.text = readstat_string_value(value) ? readstat_string_value(value) : "";
    set.texts[in_order.text] = text;
  } else {
    set.numbers[in_order.number = readstat_double_value(value)] = text;
  }
  set.in_order.push_back(std::move(in_order));
  return READSTAT_HANDLER_OK;
}

void OnError(const char* message, void* ctx) {
  auto& p = *static_cast<Parse*>(ctx);
  p.detail = message ? message : "";
  while (!p.detail.empty() && (p.detail.back() == '\n' || p.detail.back() == '.')) p.detail.pop_back();
}

int OnProgress(double share, void* ctx) {
  static_cast<Parse*>(ctx)->sink->OnProgress(share);
  return READSTAT_HANDLER_OK;
}

// A float as the package shows it: its shortest decimal form (41.7, not 41.700000762939453).
double FloatAsShown(float f) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer - 1, f).ptr;
  *end = '\0';
  return std::strtod(buffer, nullptr);
}

// Each variable's value labels, from the sets the dictionary names, for outputs that keep them,
// and for the cases to be read by (the sets stand unchanged from here on).
void AttachValueLabels(Parse& p) {
  for (std::size_t i = 0; i < p.variables.size(); ++i) {
    const auto set = p.label_sets.find(p.info[i].label_set);
    if (p.info[i].label_set.empty() || set == p.label_sets.end()) {
      p.variables[i].value_labels.clear();
      p.info[i].labels = nullptr;
    } else {
      p.variables[i].value_labels = set->second.in_order;
      p.info[i].labels = &set->second;
    }
  }
}

// The cells of a file's values, as every reading makes them: from the variables' value labels,
// missing values and clocks, which it keeps (the label sets are moved into it once the dictionary
// is read), so that it may make cells on any thread for as long as it is held.
class CellMaker final : public StatCellMaker {
 public:
  CellMaker(std::unordered_map<std::string, LabelSet>&& sets, const std::vector<StatVariable>& variables,
            const std::vector<VariableInfo>& info, bool number_texts_elsewhere)
      : sets_(std::move(sets)), number_texts_elsewhere_(number_texts_elsewhere) {
    // The pointers into the sets stay good: a moved map keeps its nodes.
    for (std::size_t i = 0; i < variables.size(); ++i)
      variables_.push_back({info[i].labels, variables[i].clock, variables[i].missing});
    for (const auto& [name, set] : sets_) {
      for (const auto& [number, label] : set.numbers) labels_valid_ = labels_valid_ && IsValidUtf8(label);
      for (const auto& [text, label] : set.texts) labels_valid_ = labels_valid_ && IsValidUtf8(label);
      for (const auto& [tag, label] : set.tags) labels_valid_ = labels_valid_ && IsValidUtf8(label);
    }
  }

  bool MakesValidUtf8() const override { return labels_valid_; }

  // A text cell of variable `i`: `text`, which stands as long as the cell; `key`: the text its
  // value label is found by.
  void Text(std::size_t i, std::string_view text, std::string_view key, bool tagged, char tag, bool missing,
            StatCell& cell) const {
    cell.display_is_number = false;
    cell.display_to_make = false;
    cell.display_clock = StatClock::kNone;
    const std::string* label = LabelOf(i, true, key, 0, false, tagged, tag);
    // The label sets and the cell's text stand as long as the cell: the display is either, not a copy.
    cell.display = label ? std::string_view(*label) : text;
    cell.value = CaseValue::Text(missing ? std::string_view() : text);
    if (label) cell.value = cell.value.WithLabel(*label);
    cell.stored_number = std::nan("");
    cell.stored_tag = 0;
    cell.stored_text = text;
  }

  // A number's cell of variable `i`; its text, where made here, into `display`.
  void Number(std::size_t i, const ValueFacts& facts, bool missing, StatCell& cell, std::string& display) const {
    cell.display_is_number = false;
    cell.display_to_make = false;
    cell.display_clock = StatClock::kNone;
    // The integer types exactly; a float as it is shown.
    const double number = facts.is_float ? FloatAsShown(facts.float_number) : facts.number;
    const bool system = facts.system, tagged = facts.tagged;
    const std::string* label = LabelOf(i, false, {}, number, system, tagged, facts.tag);
    if (label)
      display.clear();
    else if (tagged)
      display = std::string(".") + facts.tag;
    else if (system || std::isnan(number))
      display.clear();
    else if (const StatClock clock = variables_[i].clock; number_texts_elsewhere_ && std::isfinite(number)) {
      // Put in text by the worker that scores the case.
      display.clear();
      cell.display_to_make = true;
      cell.display_clock = clock != StatClock::kStataYears ? clock : StatClock::kNone;
      cell.display_is_number = cell.display_clock == StatClock::kNone;
    } else if (clock != StatClock::kNone && clock != StatClock::kStataYears &&
               (IsoTextInto(number, clock, display), !display.empty())) {
      // A date or time reads the same whatever package's clock it counts on (a Stata year is
      // the year's number already).
    } else {
      // Every digit the file holds survives into CSV and JSON.
      display = ShortestRoundTrip(number);
      cell.display_is_number = std::isfinite(number);
    }
    cell.value = CaseValue::Number(missing || system || tagged ? std::nan("") : number);
    if (label && !missing) cell.value = cell.value.WithLabel(*label);
    cell.stored_number = system || tagged ? std::nan("") : number;
    cell.stored_tag = tagged ? facts.tag : 0;
    cell.stored_text = {};
    cell.display = label ? std::string_view(*label) : std::string_view(display);
  }

  // An SPSS file's values read here: missing where system missing or one the variable declares,
  // as ReadStat weighs them (within a declared range, a single value a range of one, bounds
  // included).
  void Make(const SavValue* values, std::size_t count, StatCell* cells, std::string* texts) const override {
    for (std::size_t i = 0; i < count; ++i) {
      const SavValue& value = values[i];
      const std::vector<StatMissing>& declared = variables_[i].missing;
      if (value.is_text) {
        bool missing = false;
        for (const StatMissing& m : declared)
          missing = missing || (value.text.compare(m.text_lo) >= 0 && value.text.compare(m.text_hi) <= 0);
        Text(i, value.text, value.text, false, 0, missing, cells[i]);
      } else {
        bool missing = value.system;
        for (const StatMissing& m : declared) missing = missing || (value.number >= m.lo && value.number <= m.hi);
        ValueFacts facts;
        facts.system = value.system;
        facts.number = value.number;
        Number(i, facts, missing, cells[i], texts[i]);
      }
    }
  }

 private:
  // The label of a cell's value in its variable's set, where it has one: a tagged missing value's
  // by its letter `tag`, a text's by the text read (`text`), a number's by the number (`number`,
  // as the cell shows it), none for system missing.
  const std::string* LabelOf(std::size_t i, bool is_text, std::string_view text, double number, bool system,
                             bool tagged, char tag) const {
    const LabelSet* set = variables_[i].labels;
    if (!set) return nullptr;
    if (tagged) {
      const auto l = set->tags.find(tag);
      return l == set->tags.end() ? nullptr : &l->second;
    }
    if (is_text) {
      const auto l = set->texts.find(std::string(text));
      return l == set->texts.end() ? nullptr : &l->second;
    }
    if (system) return nullptr;
    const auto l = set->numbers.find(number);
    return l == set->numbers.end() ? nullptr : &l->second;
  }

  struct Variable {
    const LabelSet* labels;
    StatClock clock;
    std::vector<StatMissing> missing;
  };
  std::unordered_map<std::string, LabelSet> sets_;
  std::vector<Variable> variables_;
  bool number_texts_elsewhere_;
  bool labels_valid_ = true;
};

int OnValue(int obs_index, readstat_variable_t* variable, readstat_value_t value, void* ctx) {
  auto& p = *static_cast<Parse*>(ctx);
  // The values come in their variables' order: the one after the last is asked of ReadStat only
  // the first time.
  std::size_t i = p.next_variable;
  if (i >= p.variable_at.size() || p.variable_at[i] != variable) {
    i = static_cast<std::size_t>(readstat_variable_get_index(variable));
    if (i >= p.cells.size()) return READSTAT_HANDLER_ABORT;  // not in the dictionary: a broken file
    if (p.variable_at.size() <= i) p.variable_at.resize(i + 1, nullptr);
    p.variable_at[i] = variable;
  }
  p.next_variable = i + 1 < p.cells.size() ? i + 1 : 0;
  const ValueFacts facts = FactsOf(value);
  // A variable without missing values of its own (most have none) is missing where the value is
  // system or tagged missing; ReadStat weighs the others' against them.
  const bool missing = p.variables[i].missing.empty() ? facts.system || facts.tagged
                                                      : readstat_value_is_missing(value, variable) != 0;
  if (facts.text) {
    if (p.strls && p.strls->Reads(i) && !p.strls->Utf8() && !p.strls->IsLongText(i)) {
      // Format 117: ReadStat's text, with the trailing blanks the file holds.
      const char* s = readstat_string_value(value);
      p.text[i] = s ? s : "";
      std::string raw;
      if (p.strls->Text(obs_index, i, raw)) {
        const std::size_t kept = std::min(raw.size(), raw.find_last_not_of(' ') + 1);
        const std::size_t blanks = raw.size() - kept;
        raw.resize(kept);
        // Only where the rest of the cell reads as ReadStat read it (in the file's code page).
        const Encoding code_page = p.strl_encoding.value_or(Encoding::kCp1252);
        Utf8Transcoder transcoder(&code_page);
        std::string read_here;
        transcoder.Feed(raw, read_here);
        transcoder.Finish(read_here);
        std::string_view theirs = p.text[i];
        while (!theirs.empty() && theirs.back() == ' ') theirs.remove_suffix(1);
        if (blanks > 0 && (theirs == read_here || theirs == raw)) {
          p.text[i].resize(theirs.size());
          p.text[i].append(blanks, ' ');
        }
      }
    } else if (p.strls && p.strls->Reads(i)) {
      std::string raw;
      const bool found = p.strls->Text(obs_index, i, raw);
      if (p.strl_encoding) {
        // The bytes in the encoding --encoding names, for a file that holds another than UTF-8.
        Utf8Transcoder transcoder(&*p.strl_encoding);
        p.text[i].clear();
        transcoder.Feed(raw, p.text[i]);
        transcoder.Finish(p.text[i]);
      } else {
        p.text[i] = std::move(raw);
      }
      if (!found) {
        p.strl_problem = "the long text (strL) of " + Quoted(SanitizedUtf8(p.variables[i].name)) + " in case " +
                         std::to_string(obs_index + 1L) + " is not in the file's table of long texts; the file is damaged";
        return READSTAT_HANDLER_ABORT;
      }
    } else {
      const char* s = facts.string;
      p.text[i] = s ? s : "";
      // ReadStat 1.1.8 reads at most 32,766 bytes of an SPSS text 32,767 bytes wide: one that
      // fills them may have lost its last byte.
      if (p.format == InputFormat::kSav && p.variables[i].width >= kSpssWidestText &&
          p.text[i].size() == kSpssWidestText - 1) {
        const std::string name = Quoted(SanitizedUtf8(p.variables[i].name));
        p.strl_problem = "the text of " + name + " in case " + std::to_string(obs_index + 1L) +
                         " fills 32,766 of its 32,767 bytes, and ReadStat, which reads SPSS files here, "
                         "cannot read a 32,767th; save it narrower in SPSS (ALTER TYPE " + name +
                         " (A32766)) and try again";
        return READSTAT_HANDLER_ABORT;
      }
    }
    p.maker->Text(i, p.text[i], facts.string ? facts.string : "", facts.tagged, facts.tag, missing, p.cells[i]);
  } else {
    p.maker->Number(i, facts, missing, p.cells[i], p.display[i]);
  }
  if (!p.seen[i]) {
    p.seen[i] = true;
    --p.pending;
  }
  if (p.pending > 0) return READSTAT_HANDLER_OK;
  // The last cell of a case: hand the case on.
  ++p.rows;
  std::fill(p.seen.begin(), p.seen.end(), false);
  p.pending = static_cast<int>(p.cells.size());
  if (!p.sink->OnRow(p.cells.data(), p.cells.size())) {
    p.stopped = true;
    return READSTAT_HANDLER_ABORT;
  }
  return READSTAT_HANDLER_OK;
}

readstat_error_t Run(readstat_parser_t* parser, InputFormat format, const std::string& path, Parse& p) {
  switch (format) {
    case InputFormat::kSav: return readstat_parse_sav(parser, path.c_str(), &p);
    case InputFormat::kPor: return readstat_parse_por(parser, path.c_str(), &p);
    case InputFormat::kDta: return readstat_parse_dta(parser, path.c_str(), &p);
    case InputFormat::kSas7bdat: return readstat_parse_sas7bdat(parser, path.c_str(), &p);
    case InputFormat::kXpt: return readstat_parse_xport(parser, path.c_str(), &p);
    case InputFormat::kCsv: break;
  }
  return READSTAT_ERROR_PARSE;
}

// The file as ReadStat reads it, through our own descriptor: the bytes as they stand, except a
// few that may be shown otherwise (an SPSS header's case count, say).
struct FileIo {
  int fd = -1;
  off_t patch_at = -1;  // where the replaced bytes begin, or -1
  std::string patch;    // what is read there instead
  off_t end_position = -1;  // where the reading stood when the file was closed
  off_t size = -1;
};

int IoOpen(const char* path, void* ctx) {
  auto& io = *static_cast<FileIo*>(ctx);
  io.fd = ::open(path, O_RDONLY | O_CLOEXEC);
  return io.fd;
}

int IoClose(void* ctx) {
  auto& io = *static_cast<FileIo*>(ctx);
  if (io.fd >= 0) {
    io.end_position = ::lseek(io.fd, 0, SEEK_CUR);
    struct stat st {};
    if (::fstat(io.fd, &st) == 0) io.size = st.st_size;
  }
  const int result = io.fd >= 0 ? ::close(io.fd) : 0;
  io.fd = -1;
  return result;
}

readstat_off_t IoSeek(readstat_off_t offset, readstat_io_flags_t whence, void* ctx) {
  const int how = whence == READSTAT_SEEK_SET ? SEEK_SET : whence == READSTAT_SEEK_CUR ? SEEK_CUR : SEEK_END;
  return ::lseek(static_cast<FileIo*>(ctx)->fd, offset, how);
}

ssize_t IoRead(void* buffer, size_t bytes, void* ctx) {
  auto& io = *static_cast<FileIo*>(ctx);
  const off_t at = io.patch_at >= 0 ? ::lseek(io.fd, 0, SEEK_CUR) : -1;
  ssize_t got;
  do got = ::read(io.fd, buffer, bytes);
  while (got < 0 && errno == EINTR);
  if (got > 0 && at >= 0) {
    auto* bytes_read = static_cast<char*>(buffer);
    for (std::size_t i = 0; i < io.patch.size(); ++i) {
      const off_t where = io.patch_at + static_cast<off_t>(i);
      if (where >= at && where < at + got) bytes_read[where - at] = io.patch[i];
    }
  }
  return got;
}

readstat_error_t IoUpdate(long file_size, readstat_progress_handler progress, void* user_ctx, void* ctx) {
  if (!progress || file_size <= 0) return READSTAT_OK;
  const off_t at = ::lseek(static_cast<FileIo*>(ctx)->fd, 0, SEEK_CUR);
  if (at < 0) return READSTAT_ERROR_SEEK;
  return progress(static_cast<double>(at) / static_cast<double>(file_size), user_ctx) == READSTAT_HANDLER_OK
             ? READSTAT_OK
             : READSTAT_ERROR_USER_ABORT;
}

// Whether an SPSS file's data is compressed: its header's compression code (at offset 72, a 32-bit
// integer in the file's byte order) is not 0.
bool SavIsCompressed(const std::string& path) {
  char code[4] = {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool read = ::pread(fd, code, sizeof code, 72) == static_cast<ssize_t>(sizeof code);
  ::close(fd);
  return read && (code[0] || code[1] || code[2] || code[3]);
}

struct ParserDeleter {
  void operator()(readstat_parser_t* parser) const { readstat_parser_free(parser); }
};
using Parser = std::unique_ptr<readstat_parser_t, ParserDeleter>;

Parser NewParser(FileIo& io) {
  Parser parser(readstat_parser_init());
  if (!parser) return parser;
  readstat_set_error_handler(parser.get(), OnError);
  readstat_set_open_handler(parser.get(), IoOpen);
  readstat_set_close_handler(parser.get(), IoClose);
  readstat_set_seek_handler(parser.get(), IoSeek);
  readstat_set_read_handler(parser.get(), IoRead);
  readstat_set_update_handler(parser.get(), IoUpdate);
  readstat_set_io_ctx(parser.get(), &io);
  return parser;
}

// Whether the texts of a file in the encoding ReadStat names are read here: UTF-8, or a code page
// of one byte a character that keeps ASCII and keeps no state between characters (Windows's
// 1250 to 1257, ISO 8859's), converted as ReadStat converts it.
bool ReadsTexts(std::string_view encoding) {
  const std::string name = AsciiLowered(encoding);
  const auto starts = [&name](std::string_view s) { return std::string_view(name).substr(0, s.size()) == s; };
  const auto windows = [&](std::string_view prefix) {
    return starts(prefix) && name.size() == prefix.size() + 1 && name.back() >= '0' && name.back() <= '7';
  };
  return name == "utf-8" || windows("windows-125") || windows("cp125") || starts("iso-8859-");
}

enum class OwnCases { kNotHere, kDone, kHandOver };

// An SPSS file's cases read here (sav_cases.h) up to the first that ReadStat must read, where the
// file is one this reads as ReadStat does and its layout agrees with ReadStat's dictionary.
// `counted`: the header's case count is known. Sets io's end position and size as ReadStat's
// reading would.
OwnCases ReadOwnSavCases(const std::string& path, Parse& p, bool counted, FileIo& io, SavCaseReport* report) {
  const std::string& encoding = p.file.declared_encoding;
  if (!ReadsTexts(encoding)) return OwnCases::kNotHere;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return OwnCases::kNotHere;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  const std::optional<SavCasesLayout> layout = FindSavCases(fd);
  if (!layout || layout->slots.size() != p.variables.size()) return OwnCases::kNotHere;
  // ReadStat reads no cases of an uncompressed file whose header does not count them.
  if (!layout->compressed && !counted) return OwnCases::kNotHere;
  for (std::size_t i = 0; i < p.variables.size(); ++i)
    if ((layout->text[i] != 0) == p.info[i].numeric ||
        (layout->text[i] && p.info[i].storage_width != 8u * layout->slots[i]))
      return OwnCases::kNotHere;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return OwnCases::kNotHere;
  SavCases cases(fd, *layout, AsciiLowered(encoding) == "utf-8" ? std::string() : encoding,
                 static_cast<std::uint64_t>(st.st_size));
  if (!cases.ready()) return OwnCases::kNotHere;
  if (report) report->own = true;
  std::vector<SavValue> values;
  // An uncompressed file's cases are as many as its header says (ReadStat reads no more); a
  // compressed one's data ends with its end code, or at the file's end between cases.
  const bool count_ends = counted && !layout->compressed;
  const std::size_t n = p.variables.size();
  const double size = st.st_size > 0 ? static_cast<double>(st.st_size) : 1.0;
  const bool takes_values = p.sink->TakesValues(p.maker);
  for (;;) {
    if (count_ends && p.rows == p.declared_rows) break;
    const SavCases::Next next = cases.Read(values, !count_ends);
    if (next == SavCases::Next::kEnd) break;
    if (next == SavCases::Next::kUnsure) {
      if (report) report->handed_over_at = p.rows;
      return OwnCases::kHandOver;
    }
    // The cells made here, or by the sink where it takes the values.
    bool go_on;
    if (takes_values) {
      go_on = p.sink->OnValues(values.data(), n);
    } else {
      p.maker->Make(values.data(), n, p.cells.data(), p.display.data());
      go_on = p.sink->OnRow(p.cells.data(), n);
    }
    ++p.rows;
    if (!go_on) {
      p.stopped = true;
      return OwnCases::kDone;
    }
    if ((p.rows & 4095) == 0) p.sink->OnProgress(static_cast<double>(cases.position()) / size);
  }
  io.end_position = static_cast<off_t>(cases.position());
  io.size = st.st_size;
  return OwnCases::kDone;
}

// Whether the file ends as its format ends: ReadStat takes a Stata file without its closing tag
// (where the value labels end) and a transport file without its last record's padding.
bool EndIsWhole(const std::string& path, InputFormat format) {
  if (format != InputFormat::kDta && format != InputFormat::kXpt) return true;
  std::ifstream file(path, std::ios::binary);
  char head[11] = {};
  file.read(head, sizeof head);
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  if (!file || size < 0) return false;
  if (format == InputFormat::kXpt) return size % 80 == 0;
  if (std::string_view(head, sizeof head) != "<stata_dta>") return true;  // formats before 117
  constexpr std::string_view kEnd = "</stata_dta>";
  if (size < static_cast<std::streamoff>(kEnd.size())) return false;
  std::string end(kEnd.size(), '\0');
  file.seekg(size - static_cast<std::streamoff>(kEnd.size()));
  file.read(end.data(), static_cast<std::streamsize>(end.size()));
  return file && end == kEnd;
}

}  // namespace
#endif

std::optional<InputFormat> InputFormatFromName(std::string_view name) {
  if (name == "csv") return InputFormat::kCsv;
  if (name == "sav" || name == "zsav") return InputFormat::kSav;
  if (name == "por") return InputFormat::kPor;
  if (name == "dta") return InputFormat::kDta;
  if (name == "sas7bdat") return InputFormat::kSas7bdat;
  if (name == "xpt") return InputFormat::kXpt;
  return std::nullopt;
}

const char* InputFormatDescription(InputFormat format) {
  switch (format) {
    case InputFormat::kCsv: return "a CSV file";
    case InputFormat::kSav: return "an SPSS data file (.sav, .zsav)";
    case InputFormat::kPor: return "an SPSS portable file (.por)";
    case InputFormat::kDta: return "a Stata data file (.dta)";
    case InputFormat::kSas7bdat: return "a SAS data set (.sas7bdat)";
    case InputFormat::kXpt: return "a SAS transport file (.xpt)";
  }
  return "";
}

InputFormat SniffInputFormat(std::string_view head) {
  const auto starts = [head](std::string_view s) { return head.substr(0, s.size()) == s; };
  if (starts("$FL2") || starts("$FL3")) return InputFormat::kSav;
  if (starts("<stata_dta>")) return InputFormat::kDta;
  // Stata 1 to 12 (formats 102 to 115): the version, the byte order (1 big-endian, 2
  // little-endian), the file type 1, and a byte Stata leaves unset (on Sun and Mac it may hold
  // anything).
  static const unsigned char kStataVersions[] = {102, 103, 104, 105, 108, 110, 111, 113, 114, 115};
  if (head.size() >= 4 &&
      std::find(std::begin(kStataVersions), std::end(kStataVersions), static_cast<unsigned char>(head[0])) !=
          std::end(kStataVersions) &&
      (head[1] == 1 || head[1] == 2) && head[2] == 1)
    return InputFormat::kDta;
  static const unsigned char kSasMagic[32] = {
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xc2, 0xea, 0x81, 0x60,
      0xb3, 0x14, 0x11, 0xcf, 0xbd, 0x92, 0x08, 0x00, 0x09, 0xc7, 0x31, 0x8c, 0x18, 0x1f, 0x10, 0x11};
  if (head.size() >= 32 && std::memcmp(head.data(), kSasMagic, 32) == 0) return InputFormat::kSas7bdat;
  if (starts("HEADER RECORD*******LIBRARY HEADER RECORD!!!!!!!") ||
      starts("HEADER RECORD*******LIBV8   HEADER RECORD!!!!!!!"))
    return InputFormat::kXpt;
  // A portable file: a 200-byte vanity header and a 256-byte character table (broken into lines
  // of 80), then its mark.
  const auto mark = head.substr(0, 1024).find("SPSSPORT");
  if (mark != std::string_view::npos && mark >= 456) return InputFormat::kPor;
  return InputFormat::kCsv;
}

#if !QUILLON_STAT_FILES
std::optional<std::string> ReadStatFile(const std::string&, InputFormat format, StatRowSink&,
                                        std::optional<Encoding>, std::vector<std::string>*, SavCaseReader,
                                        SavCaseReport*) {
  return std::string("is ") + InputFormatDescription(format) +
         ", which this build of quillon-batch cannot read";
}
#else
namespace {

// What ReadStat (iconv) calls an encoding --encoding names.
const char* IconvName(Encoding encoding) {
  switch (encoding) {
    case Encoding::kCp1252: return "WINDOWS-1252";
    case Encoding::kLatin1: return "ISO-8859-1";
    case Encoding::kUtf16: return "UTF-16";
    case Encoding::kUtf8: break;
  }
  return "UTF-8";
}

int OnMetadataOnly(readstat_metadata_t* metadata, void* ctx) {
  const char* encoding = readstat_get_file_encoding(metadata);
  *static_cast<std::string*>(ctx) = encoding ? encoding : "";
  return READSTAT_HANDLER_ABORT;
}

}  // namespace

std::optional<std::string> ReadStatFile(const std::string& path, InputFormat format,
                                        StatRowSink& sink, std::optional<Encoding> encoding,
                                        std::vector<std::string>* notes, SavCaseReader cases,
                                        SavCaseReport* report) {
  // The encoding the file declares, from its header alone: --encoding serves files that declare
  // none (old Stata and SPSS files).
  const char* text_encoding = nullptr;
  if (encoding) {
    std::string declared;
    {
      FileIo io;
      Parser parser = NewParser(io);
      if (parser) {
        readstat_set_metadata_handler(parser.get(), OnMetadataOnly);
        readstat_set_io_ctx(parser.get(), &io);
        switch (format) {
          case InputFormat::kSav: readstat_parse_sav(parser.get(), path.c_str(), &declared); break;
          case InputFormat::kPor: readstat_parse_por(parser.get(), path.c_str(), &declared); break;
          case InputFormat::kDta: readstat_parse_dta(parser.get(), path.c_str(), &declared); break;
          case InputFormat::kSas7bdat: readstat_parse_sas7bdat(parser.get(), path.c_str(), &declared); break;
          case InputFormat::kXpt: readstat_parse_xport(parser.get(), path.c_str(), &declared); break;
          case InputFormat::kCsv: break;
        }
      }
    }
    if (declared.empty())
      text_encoding = IconvName(*encoding);
    else if (notes)
      notes->push_back("the file declares its texts' encoding (" + SanitizedUtf8(declared) +
                       "), which is used; --encoding serves files that declare none");
  }
  Parse p;
  p.sink = &sink;
  p.format = format;
  const auto failure = [&](readstat_error_t error) -> std::string {
    std::string message = std::string("cannot be read as ") + InputFormatDescription(format) + ": " +
                          readstat_error_message(error);
    // ReadStat's own words add something where they name the place (a variable, a row), not where
    // they repeat the error with its internal codes.
    // The portable-file parser can leave its message buffer partly unset on a damaged file
    // (libreadstat 1.1.8, seen under valgrind): its words are never quoted.
    if (format != InputFormat::kPor && !p.detail.empty() && p.detail.find("errno") == std::string::npos &&
        p.detail.find("retval") == std::string::npos)
      message += " (" + Quoted(SanitizedUtf8(p.detail)) + ")";  // it may quote the file's bytes
    return message;
  };
  // First the dictionary and the value labels, which Stata keeps after the data; then the data.
  {
    FileIo io;
    Parser parser = NewParser(io);
    if (!parser) return failure(READSTAT_ERROR_MALLOC);
    readstat_set_metadata_handler(parser.get(), OnMetadata);
    readstat_set_variable_handler(parser.get(), OnVariable);
    readstat_set_value_label_handler(parser.get(), OnValueLabel);
    readstat_set_note_handler(parser.get(), OnNote);
    if (text_encoding) readstat_set_file_character_encoding(parser.get(), text_encoding);
    const readstat_error_t e = Run(parser.get(), format, path, p);
    if (p.declared_variables > static_cast<long>(kMaxStatVariables))
      return "has " + (p.variables_counted ? "" : std::string("more than ")) +
             WithThousands(p.variables_counted ? p.declared_variables : static_cast<long long>(kMaxStatVariables)) +
             " variables; quillon-batch reads data files of up to " +
             WithThousands(static_cast<long long>(kMaxStatVariables)) + " variables";
    if (e != READSTAT_OK) return failure(e);
  }
  if (p.variables.empty()) return std::string("holds no variables");
  if (format == InputFormat::kDta) {
    std::string problem;
    p.strls = StataTexts::Load(path, problem);
    if (text_encoding) p.strl_encoding = encoding;
    if (!problem.empty()) return "cannot be read as " + std::string(InputFormatDescription(format)) + ": " + problem;
  }
  for (std::size_t i = 0; p.strls && i < p.variables.size(); ++i)
    if (p.strls->IsLongText(i)) {
      p.variables[i].long_text = true;
      p.variables[i].width = 0;
    }
  AttachValueLabels(p);
  sink.OnFileInfo(p.file);
  sink.OnVariables(p.variables);
  p.number_texts_elsewhere = sink.MakesNumberTexts();
  p.maker = std::make_shared<const CellMaker>(std::move(p.label_sets), p.variables, p.info, p.number_texts_elsewhere);
  p.cells.resize(p.variables.size());
  p.display.resize(p.variables.size());
  p.text.resize(p.variables.size());
  p.seen.assign(p.variables.size(), false);
  p.pending = static_cast<int>(p.variables.size());
  // An SPSS file's header declares its case count, and ReadStat stops there: cases written after
  // the declared last one would be dropped unseen. In a compressed file the data pass reads the
  // count as -1 (not known), so that ReadStat reads to the end of the data, and the count is
  // checked below. An uncompressed file's cases fill the rest of the file exactly, and ReadStat
  // reads them case by case: bytes left after the declared last case show the damage.
  FileIo io;
  const bool sav_counted = format == InputFormat::kSav && p.declared_rows >= 0;
  const bool sav_compressed = sav_counted && SavIsCompressed(path);
  if (sav_compressed) {
    io.patch_at = kSavCaseCountAt;
    io.patch.assign(4, '\xff');
  }
  // Most of an SPSS file's cases are read here, without ReadStat's calls a value; ReadStat reads
  // the rest from the first case this reader is not sure of, and every file this cannot read.
  OwnCases own = OwnCases::kNotHere;
  if (format == InputFormat::kSav && !text_encoding && cases == SavCaseReader::kOwnWhereSure)
    own = ReadOwnSavCases(path, p, sav_counted, io, report);
  if (p.stopped) return std::nullopt;
  readstat_error_t e = READSTAT_OK;
  if (own != OwnCases::kDone) {
    Parser parser = NewParser(io);
    if (!parser) return failure(READSTAT_ERROR_MALLOC);
    if (text_encoding) readstat_set_file_character_encoding(parser.get(), text_encoding);
    readstat_set_variable_handler(parser.get(), OnVariableAgain);
    readstat_set_value_handler(parser.get(), OnValue);
    readstat_set_progress_handler(parser.get(), OnProgress);
    if (p.rows > 0) readstat_set_row_offset(parser.get(), p.rows);
    e = Run(parser.get(), format, path, p);
  }
  if (p.stopped) return std::nullopt;
  if (!p.strl_problem.empty()) return p.strl_problem;
  if (e != READSTAT_OK) return failure(e);
  if (p.pending != static_cast<int>(p.variables.size()))
    return std::string("ends inside case ") + std::to_string(p.rows + 1) + "; the file is cut short";
  if (p.declared_rows >= 0 && p.rows < p.declared_rows)
    return "holds " + std::to_string(p.rows) + " of the " + std::to_string(p.declared_rows) +
           " cases its header declares; the file is cut short or damaged";
  if (sav_counted && !sav_compressed && io.end_position >= 0 && io.end_position < io.size)
    return "holds " + std::to_string(io.size - io.end_position) + " bytes of data beyond the " +
           std::to_string(p.declared_rows) + " case(s) its header declares; the file is damaged";
  if (p.declared_rows >= 0 && p.rows > p.declared_rows)
    return "holds " + std::to_string(p.rows) + " cases where its header declares " +
           std::to_string(p.declared_rows) + "; the file is damaged";
  if (!EndIsWhole(path, format))
    return std::string("cannot be read as ") + InputFormatDescription(format) +
           ": the file is cut short (its last part is missing)";
  return std::nullopt;
}
#endif

}  // namespace quillon::batch
