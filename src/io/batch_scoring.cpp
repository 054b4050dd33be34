#include "io/batch_scoring.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <istream>
#include <ostream>
#include <string_view>
#include <vector>

#include "io/csv_chunk_scorers.h"
#include "io/piece_scorer.h"
#include "io/csv_reader.h"
#include "io/csv_row_cuts.h"
#include "io/stat_cell_rows.h"
#include "io/table_scorer.h"
#include "io/table_writer.h"
#include "engine/case_vocabulary.h"
#include "engine/result_cache.h"
#include "text/ascii_case.h"
#include "text/one_line.h"
#include "text/text_encoding.h"

namespace quillon::batch {
namespace {

const std::vector<std::string> kTableColumns(std::begin(kTableFields), std::end(kTableFields));

// The delimiter is the one of comma, semicolon and tab that the header row holds most of,
// outside quotes; a comma when it holds none.
unsigned char DetectDelimiter(std::string_view first_line) {
  std::size_t counts[3] = {0, 0, 0};
  bool quoted = false;
  for (char c : first_line) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == ',') ++counts[0];
    if (c == ';') ++counts[1];
    if (c == '\t') ++counts[2];
  }
  const unsigned char delimiters[3] = {',', ';', '\t'};
  return delimiters[std::max_element(counts, counts + 3) - counts];
}

// "12,345 rows, 98,765 rows/s, 45%" on a terminal, at most ten times a second, once a run has
// taken a second; cleared at the end.
class Progress {
 public:
  Progress(std::ostream& errors, const Options& options)
      : errors_(errors), enabled_(options.progress && !options.quiet), size_(options.input_size),
        start_(std::chrono::steady_clock::now()) {}

  void Update(long rows, std::uint64_t bytes) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    errors_ << '\r' << WithThousands(rows) << " rows, "
            << WithThousands(static_cast<long long>(rows / seconds)) << " rows/s";
    if (size_ > 0) errors_ << ", " << std::min<std::uint64_t>(100, bytes * 100 / size_) << '%';
    errors_ << "\x1b[K" << std::flush;
    shown_ = true;
  }

  ~Progress() {
    if (shown_) errors_ << "\r\x1b[K" << std::flush;
  }

 private:
  std::ostream& errors_;
  bool enabled_;
  std::uint64_t size_;
  std::chrono::steady_clock::time_point start_, last_{};
  bool shown_ = false;
};

// The end of a run that read its input whole: the output completed, the refused rows summed up.
int Outcome(TableScorer& scorer, const Options& options, std::ostream& errors, const std::string& input_name) {
  if (!scorer.FinishOutput()) return kFailed;
  if (scorer.refused() == 0) return kAllScored;
  if (!options.quiet)
    errors << OneLine(options.message_prefix + (input_name.empty() ? "" : input_name + ": ") + WithThousands(scorer.refused()) +
                      " of " + WithThousands(scorer.rows()) + " rows refused; the first is " +
                      scorer.first_refusal())
           << "\n";
  return kSomeRefused;
}

}  // namespace

HeaderRow ReadHeaderRow(std::string_view head, const Options& options) {
  const Encoding* declared = options.encoding ? &*options.encoding : nullptr;
  Utf8Transcoder transcoder(declared);
  std::string text;
  transcoder.Feed(head, text);
  HeaderRow header;
  header.delimiter = options.delimiter ? *options.delimiter
                                       : static_cast<char>(DetectDelimiter(
                                             std::string_view(text).substr(0, text.find_first_of("\r\n"))));
  header.encoding = EncodingName(transcoder.encoding());
  // The first row's fields, and nothing after it.
  struct Sink {
    HeaderRow* header;
    bool done = false;
    void OnField(std::string_view field) {
      if (done) return;
      if (!IsValidUtf8(field)) header->invalid_bytes = true;
      header->columns.push_back(SanitizedUtf8(field));
    }
    void OnRowEnd() { done = true; }
  } sink{&header};
  CsvReader reader(header.delimiter);
  reader.Feed(text, sink);
  if (!sink.done) reader.Finish(sink);
  return header;
}

struct CsvRun::State {
  State(std::ostream& out, std::ostream* report, const Options& options, std::ostream& errors,
        std::string input_name, study::ReportSink* sheets)
      : out(out), scorer(out, report, options, errors, input_name, sheets), progress(errors, options),
        transcoder(options.encoding ? &*options.encoding : nullptr), options(options), errors(errors),
        input_name(std::move(input_name)),
        workers(report == nullptr && sheets == nullptr ? ChunkWorkers(options) : 0),
        rows_alone(report != nullptr || sheets != nullptr) {}

  // A chunk of text, transcoded: the delimiter found from the first, then its fields.
  bool Parse(std::string_view chunk) {
    scorer.SetChunkIsAscii(IsAscii(chunk));
    reader->Feed(chunk, scorer);
    // The field still being read must not outgrow the limits before it ends.
    return scorer.CheckSizes(reader->open_field_size());
  }

  // The text as it comes: read here, or cut into pieces of rows for the workers once the header
  // row is read.
  bool Take(std::string_view text) {
    if (!reader) {
      const char delimiter = options.delimiter ? *options.delimiter
                                               : static_cast<char>(DetectDelimiter(
                                                     text.substr(0, text.find_first_of("\r\n"))));
      reader.emplace(delimiter);
      scorer.encoding_ = transcoder.encoding();
      if (workers > 0 || host) cuts.emplace(delimiter);
    }
    if (!cuts) return Parse(text);
    pending.append(text);
    // Until the host's pieces are back, what comes is kept to be read here after them.
    return awaiting || Cut();
  }

  // Cuts what is pending at row ends: the header row is read here, the data rows go to the workers
  // a piece at a time. A row too long for a piece, and everything after it, is read here.
  bool Cut() {
    const char* const base = pending.data();
    const char* const end = base + pending.size();
    const char* p = base + scanned;
    std::size_t start = 0;
    bool ok = true;
    while (ok) {
      const std::size_t piece_bytes =
          host ? ChunkScorers::HostedChunkBytes(options.format) : ChunkScorers::ChunkBytes(options.format);
      const char* want = chunks ? base + start + piece_bytes : base + start;
      if (!cuts->Scan(p, end, std::max(want, p), rows_pending)) break;
      const std::string_view piece(base + start, static_cast<std::size_t>(p - (base + start)));
      start = static_cast<std::size_t>(p - base);
      if (!chunks) {
        ok = Parse(piece) && scorer.header_done();
        if (ok && host)
          chunks.emplace(options, reader->delimiter(), transcoder.encoding(), std::string(piece), *host);
        else if (ok)
          chunks.emplace(options, input_name, reader->delimiter(), transcoder.encoding(), std::string(piece),
                         workers);
        rows_pending = 0;  // the header row is no data row
        if (ok && !chunks->started()) {
          // No thread to be had: the rest is read here.
          chunks.reset();
          cuts.reset();
          std::string rest(base + start, end);
          pending.clear();
          scanned = 0;
          return Parse(rest);
        }
        continue;
      }
      while (ok && chunks->full()) ok = WriteOut(true);
      if (!ok) break;
      chunks->Give(piece, rows_given);
      rows_given += rows_pending;
      rows_pending = 0;
    }
    if (ok && chunks) ok = WriteOut(false);
    if (!ok) return false;
    pending.erase(0, start);
    scanned = static_cast<std::size_t>(p - base) - start;
    if (pending.size() > kLongestCut) return AfterThePieces();
    return true;
  }

  // Every piece given written, then the rest read here: at once on the run's own threads, once
  // they are back from a host.
  bool AfterThePieces() {
    if (host && chunks && chunks->out() > 0) {
      awaiting = true;
      return true;
    }
    awaiting = false;
    return ReadTheRestHere();
  }

  bool WriteOut(bool wait) {
    const bool ok = chunks->WriteOldest(wait, scorer, out, errors);
    progress.Update(chunks->counted().rows, bytes_read);
    return ok;
  }

  // Every piece given is written, and what is pending is read here from now on.
  bool ReadTheRestHere() {
    if (cuts && chunks && !chunks->WriteAll(scorer, out, errors)) return false;
    cuts.reset();
    chunks.reset();
    std::string rest;
    rest.swap(pending);
    return rest.empty() || Parse(rest);
  }

  // A row as long as this, not yet ended, is read by the reading thread: longer rows are rare,
  // and the limits on a row's size are told there.
  static constexpr std::size_t kLongestCut = std::size_t{1} << 20;

  std::ostream& out;
  TableScorer scorer;
  Progress progress;
  Utf8Transcoder transcoder;
  std::optional<CsvReader> reader;
  std::string text;
  std::uint64_t bytes_read = 0;
  const Options& options;
  std::ostream& errors;
  std::string input_name;
  bool stopped = false;
  // Scoring on the workers: the cuts, the text not yet cut, and the rows given and counted.
  const unsigned workers;
  std::optional<CsvRowCuts> cuts;
  std::optional<ChunkScorers> chunks;
  // Or by a host's scorers, its pieces all to be back before the rest is read here.
  const bool rows_alone;  // a report or case sheets: the rows are scored here
  PieceHost* host = nullptr;
  bool awaiting = false;
  bool ended = false;  // the transcoder's end taken
  std::string pending;
  std::size_t scanned = 0;  // how much of `pending` the cuts have read
  long rows_pending = 0;    // the rows ended in `pending` so far
  long rows_given = 0;
};

CsvRun::CsvRun(std::ostream& out, std::ostream* report, const Options& options, std::ostream& errors,
               std::string input_name, study::ReportSink* sheets)
    : state_(std::make_unique<State>(out, report, options, errors, std::move(input_name), sheets)) {}

CsvRun::~CsvRun() = default;

bool CsvRun::Feed(std::string_view bytes) {
  State& s = *state_;
  if (s.stopped || s.scorer.failed()) return false;
  s.bytes_read += bytes.size();
  s.text.clear();
  s.transcoder.Feed(bytes, s.text);
  if (!s.text.empty() && !s.Take(s.text)) s.stopped = true;
  if (!s.stopped && s.awaiting && !s.AfterThePieces()) s.stopped = true;
  if (!s.cuts) s.progress.Update(s.scorer.rows(), s.bytes_read);
  return !s.stopped && !s.scorer.failed();
}

bool CsvRun::HandPiecesTo(PieceHost& host) {
  State& s = *state_;
  if (s.rows_alone || s.reader || (s.options.format != Format::kCsv && s.options.format != Format::kJsonl))
    return false;
  s.host = &host;
  return true;
}

bool CsvRun::Deliver(long sequence, std::string_view output, std::string_view result) {
  State& s = *state_;
  if (s.stopped || s.scorer.failed()) return false;
  if (!s.chunks || !s.chunks->Deliver(sequence, output, result)) {
    s.scorer.Fail("a piece of rows scored elsewhere came back that was not given, or came back twice");
    return false;
  }
  if (!s.WriteOut(false)) s.stopped = true;
  return !s.stopped && !s.scorer.failed();
}

long CsvRun::PiecesOut() const { return state_->chunks ? state_->chunks->out() : 0; }

bool CsvRun::Awaiting() const { return state_->awaiting; }

int CsvRun::Finish(bool read_error) {
  State& s = *state_;
  if (s.stopped || s.scorer.failed()) return kFailed;
  if (!s.ended) {
    s.ended = true;
    s.text.clear();
    s.transcoder.Finish(s.text);
    if (!s.text.empty() && !s.Take(s.text)) return kFailed;
  }
  if (s.host && s.chunks && s.chunks->out() > 0) return kPiecesOut;
  s.awaiting = false;
  if (!s.ReadTheRestHere()) return kFailed;
  if (read_error) {
    s.scorer.Fail("read error");
    return kFailed;
  }
  if (s.reader && !s.reader->Finish(s.scorer)) {
    s.scorer.Fail("unbalanced quotes: a quoted field opened after data row " +
                  std::to_string(s.scorer.rows()) + " is never closed, so the file ends inside it");
    return kFailed;
  }
  if (s.scorer.failed()) return kFailed;
  if (!s.scorer.header_done()) {
    s.scorer.Fail("the file is empty: a header row naming the columns is needed");
    return kFailed;
  }
  if (s.scorer.rows() == 0) {
    s.scorer.Fail("the file has a header row but no data rows");
    return kFailed;
  }
  return Outcome(s.scorer, s.options, s.errors, s.input_name);
}

int ScoreCsv(std::istream& in, std::ostream& out, std::ostream* report, const Options& options,
             std::ostream& errors, const std::string& input_name, study::ReportSink* sheets) {
  CsvRun run(out, report, options, errors, input_name, sheets);
  std::vector<char> buffer(1 << 16);
  while (true) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    if (!run.Feed({buffer.data(), got})) return kFailed;
  }
  return run.Finish(in.bad());
}

int ScoreStatFile(const std::string& path, InputFormat format, std::ostream& out,
                  std::ostream* report, const Options& options, std::ostream& errors,
                  const std::string& input_name, study::ReportSink* sheets) {
  TableScorer scorer(out, report, options, errors, input_name, sheets);
  Progress progress(errors, options);
  // The variables stand for the header row, each case for a data row. The cases go to workers
  // in pieces where the output lets them (csv_chunk_scorers.h).
  class Sink : public StatRowSink {
   public:
    Sink(TableScorer& scorer, Progress& progress, const Options& options, std::ostream& out, std::ostream& errors,
         const std::string& input_name, unsigned workers)
        : scorer_(scorer), progress_(progress), options_(options), size_(options.input_size), out_(out),
          errors_(errors), input_name_(input_name), workers_(workers) {}
    void OnFileInfo(const StatFileInfo& info) override {
      info_ = info;
      scorer_.SetFileInfo(info_);
    }
    void OnVariables(const std::vector<StatVariable>& variables) override {
      variables_ = variables;
      scorer_.SetVariables(variables_);
      scorer_.SetChunkIsAscii(false);
      for (const StatVariable& v : variables_) scorer_.OnField(v.name);
      scorer_.OnRowEnd();
      if (workers_ > 0 && !scorer_.failed()) {
        chunks_.emplace(options_, input_name_, variables_, info_, workers_);
        if (!chunks_->started()) chunks_.reset();  // no thread to be had: the cases are scored here
      }
    }
    bool MakesNumberTexts() const override { return chunks_.has_value(); }
    // The workers make an SPSS file's cells from its values, which the reading thread only stages.
    bool TakesValues(const std::shared_ptr<const StatCellMaker>& maker) override {
      if (!chunks_) return false;
      maker_ = maker;
      chunks_->SetCellMaker(maker_.get());
      return true;
    }
    bool OnValues(const SavValue* values, std::size_t count) override {
      if (scorer_.failed() || stopped_) return false;
      StatCellRows::PutValues(staging_, values, count);
      ++rows_staged_;
      return staging_.size() < ChunkScorers::StagedValueBytes(options_.format) || GiveStaged();
    }
    bool OnRow(const StatCell* cells, std::size_t count) override {
      if (scorer_.failed() || stopped_) return false;
      if (chunks_) {
        StatCellRows::Put(staging_, cells, count);
        ++rows_staged_;
        return staging_.size() < ChunkScorers::StagedChunkBytes(options_.format) || GiveStaged();
      }
      for (std::size_t i = 0; i < count; ++i) scorer_.OnCell(cells[i]);
      scorer_.OnRowEnd();
      return !scorer_.failed();
    }
    void OnProgress(double share) override {
      progress_.Update(chunks_ ? chunks_->counted().rows : scorer_.rows(),
                       static_cast<std::uint64_t>(share * static_cast<double>(size_)));
    }
    // The cases still with the workers written, and their counts told to the table's scorer.
    bool Finish() {
      if (!chunks_ || stopped_) return !stopped_;
      if (!staging_.empty() && !GiveStaged()) return false;
      if (!chunks_->WriteAll(scorer_, out_, errors_)) return !(stopped_ = true);
      return true;
    }

   private:
    bool GiveStaged() {
      bool ok = true;
      while (ok && chunks_->full()) ok = chunks_->WriteOldest(true, scorer_, out_, errors_);
      if (ok) {
        chunks_->Give(staging_.view(), rows_given_);
        rows_given_ += rows_staged_;
        rows_staged_ = 0;
        staging_.clear();
        ok = chunks_->WriteOldest(false, scorer_, out_, errors_);
      }
      if (!ok) stopped_ = true;
      return ok;
    }

    TableScorer& scorer_;
    Progress& progress_;
    const Options& options_;
    std::uint64_t size_;
    std::ostream& out_;
    std::ostream& errors_;
    const std::string& input_name_;
    const unsigned workers_;
    std::vector<StatVariable> variables_;
    StatFileInfo info_;
    StagedBytes staging_;  // cases not yet given to the workers
    long rows_staged_ = 0, rows_given_ = 0;
    bool stopped_ = false;
    std::shared_ptr<const StatCellMaker> maker_;
    std::optional<ChunkScorers> chunks_;  // last: its workers read the variables, file info and maker
  };
  const unsigned workers = report == nullptr && sheets == nullptr ? ChunkWorkers(options, true) : 0;
  Sink sink(scorer, progress, options, out, errors, input_name, workers);
  std::vector<std::string> notes;
  const std::optional<std::string> problem = ReadStatFile(path, format, sink, options.encoding, &notes);
  if (scorer.failed()) return kFailed;
  // A piece that failed has told why; a reading that failed before the pieces were in did not.
  const bool written = sink.Finish();
  if (problem) {
    if (written) scorer.Fail(*problem);
    return kFailed;
  }
  if (!written || scorer.failed()) return kFailed;
  for (const std::string& note : notes) errors << OneLine(options.message_prefix + "note: " + note) << "\n";
  if (!scorer.header_done()) return kFailed;
  if (scorer.rows() == 0) {
    scorer.Fail("the file holds no cases");
    return kFailed;
  }
  return Outcome(scorer, options, errors, input_name);
}

int WriteNormTable(std::ostream& out, const Options& options, std::ostream& errors) {
  TableWriter writer(out, options);
  writer.Header(kTableColumns);
  for (const NormTableRow& r : NormTableRows(options.level_given ? std::optional(options.level) : std::nullopt)) {
    const study::ScoredText& t = study::ScoredTexts(r.cell, r.score, r.level);
    const Field row[10] = {Field::Text(kGenderNames[Index(r.cell.gender)]),
                           Field::Text(kAgeBandNames[Index(r.cell.age_band)]),
                           Field::Number(t.score),       Field::Number(t.level),
                           Field::Number(t.count_below), Field::Number(t.count_at),
                           Field::Number(t.cell_n),      Field::Number(t.pr),
                           Field::Number(t.lower),       Field::Number(t.upper)};
    writer.Row(row, 10);
  }
  writer.Finish();
  if (writer.error().empty()) return kAllScored;
  errors << OneLine(options.message_prefix + writer.error()) << "\n";
  return kFailed;
}

std::optional<OutputExtension> FormatOfExtension(std::string_view path) {
  const auto slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string extension = AsciiLowered(std::string(name.substr(dot + 1)));
  if (extension == "tsv") return OutputExtension{"csv", true};
  for (const char* format : {"csv", "jsonl", "xlsx", "sav", "dta"})
    if (extension == format) return OutputExtension{format, false};
  return std::nullopt;
}

}  // namespace quillon::batch
