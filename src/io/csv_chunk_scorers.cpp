#include "io/csv_chunk_scorers.h"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <system_error>

#include "io/csv_reader.h"
#include "io/stat_cell_rows.h"
#include "io/table_scorer.h"

namespace quillon::batch {
namespace {

// Text rows appended to the piece being scored.
class ChunkOutput : public std::streambuf {
 public:
  void SetTarget(std::string* target) { target_ = target; }

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    target_->append(s, static_cast<std::size_t>(n));
    return n;
  }
  int_type overflow(int_type ch) override {
    if (!traits_type::eq_int_type(ch, traits_type::eof())) target_->push_back(traits_type::to_char_type(ch));
    return traits_type::not_eof(ch);
  }

 private:
  std::string scratch_;
  std::string* target_ = &scratch_;
};

}  // namespace

class ChunkScorers::Worker {
 public:
  Worker(const Options& options, const std::string& input_name, char delimiter, Encoding encoding,
         const std::string& header)
      : out_(&output_), scorer_(out_, nullptr, options, errors_, input_name), reader_(delimiter) {
    scorer_.encoding_ = encoding;
    scorer_.WriteAsPart();
    std::string discarded;  // the header row, which the table's own scorer writes
    output_.SetTarget(&discarded);
    scorer_.SetChunkIsAscii(IsAscii(header));
    reader_.Feed(header, scorer_);
    scorer_.FlushRows();
  }

  // A statistics file's: its variables stand for the header row, as for the table's own scorer.
  Worker(const Options& options, const std::string& input_name, const std::vector<StatVariable>& variables,
         const StatFileInfo& info)
      : out_(&output_), scorer_(out_, nullptr, options, errors_, input_name), reader_(','), stat_(true) {
    scorer_.WriteAsPart();
    std::string discarded;
    output_.SetTarget(&discarded);
    scorer_.SetFileInfo(info);
    scorer_.SetVariables(variables);
    scorer_.SetChunkIsAscii(false);
    for (const StatVariable& v : variables) scorer_.OnField(v.name);
    scorer_.OnRowEnd();
    scorer_.FlushRows();
  }

  void Score(Chunk& chunk) {
    chunk.output.clear();
    output_.SetTarget(&chunk.output);
    try {
      scorer_.Restart(chunk.rows_before);
      if (stat_) {
        std::size_t at = 0;
        while (!scorer_.failed() && StatCellRows::Get(chunk.text, at, cells_)) {
          for (const StatCell& cell : cells_) scorer_.OnCell(cell);
          scorer_.OnRowEnd();
        }
      } else {
        scorer_.SetChunkIsAscii(IsAscii(chunk.text));
        reader_.Feed(chunk.text, scorer_);
      }
      scorer_.FlushRows();
      scorer_.TakePiece(chunk.piece);
    } catch (const std::exception& e) {
      if (!scorer_.failed()) scorer_.Fail(e.what());
    }
    chunk.failed = scorer_.failed();
    chunk.errors = errors_.str();
    errors_.str({});
    chunk.counts = scorer_.counts();
  }

  const std::set<std::string>& repaired() const { return scorer_.repaired_; }

 private:
  ChunkOutput output_;
  std::ostream out_;
  std::ostringstream errors_;
  TableScorer scorer_;
  CsvReader reader_;
  bool stat_ = false;
  std::vector<StatCell> cells_;
};

unsigned ChunkWorkers(const Options& options) {
#if defined(__EMSCRIPTEN__)
  (void)options;
  return 0;
#else
  const unsigned threads =
      options.threads > 0 ? options.threads : std::clamp(std::thread::hardware_concurrency(), 1u, 5u);
  return threads - 1;
#endif
}

ChunkScorers::ChunkScorers(const Options& options, std::string input_name, char delimiter, Encoding encoding,
                           std::string header, unsigned workers)
    : options_(options), input_name_(std::move(input_name)), delimiter_(delimiter), encoding_(encoding),
      header_(std::move(header)), capacity_(std::size_t{workers} + 1) {
  Start(workers);
}

ChunkScorers::ChunkScorers(const Options& options, std::string input_name,
                           const std::vector<StatVariable>& variables, const StatFileInfo& info, unsigned workers)
    : options_(options), input_name_(std::move(input_name)), delimiter_(','), encoding_(Encoding::kUtf8),
      variables_(&variables), info_(&info), capacity_(std::size_t{workers} + 1) {
  Start(workers);
}

void ChunkScorers::Start(unsigned workers) {
  for (std::size_t i = 0; i < capacity_; ++i) {
    chunks_.push_back(std::make_unique<Chunk>());
    free_.push_back(chunks_.back().get());
  }
  workers_.resize(workers);
  for (unsigned i = 0; i < workers; ++i) try {
    threads_.emplace_back([this, i] {
      // Made on its own thread, as its buffers are.
      auto worker = variables_ ? std::make_unique<Worker>(options_, input_name_, *variables_, *info_)
                               : std::make_unique<Worker>(options_, input_name_, delimiter_, encoding_, header_);
      Worker& w = *worker;
      std::unique_lock lock(mutex_);
      workers_[i] = std::move(worker);
      while (true) {
        work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        Chunk* chunk = queue_.front();
        queue_.pop_front();
        lock.unlock();
        w.Score(*chunk);
        lock.lock();
        chunk->done = true;
        done_.notify_all();
      }
    });
  } catch (const std::system_error&) {
    break;  // no more threads to be had: those started do the work, or none (see started())
  }
}

ChunkScorers::~ChunkScorers() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void ChunkScorers::Give(std::string_view text, long rows_before) {
  Chunk* chunk;
  {
    const std::lock_guard lock(mutex_);
    chunk = free_.back();
    free_.pop_back();
  }
  chunk->text.assign(text.data(), text.size());
  chunk->rows_before = rows_before;
  chunk->done = false;
  {
    const std::lock_guard lock(mutex_);
    in_order_.push_back(chunk);
    queue_.push_back(chunk);
  }
  work_.notify_one();
}

ChunkScorers::Chunk* ChunkScorers::Oldest(bool wait) {
  std::unique_lock lock(mutex_);
  if (in_order_.empty()) return nullptr;
  Chunk* oldest = in_order_.front();
  if (wait)
    done_.wait(lock, [oldest] { return oldest->done; });
  else if (!oldest->done)
    return nullptr;
  return oldest;
}

void ChunkScorers::Return(Chunk* chunk) {
  const std::lock_guard lock(mutex_);
  in_order_.pop_front();
  free_.push_back(chunk);
}

bool ChunkScorers::WriteOldest(bool wait, TableScorer& table, std::ostream& out, std::ostream& errors) {
  for (Chunk* chunk = Oldest(wait); chunk; chunk = Oldest(false)) {
    if (chunk->failed) {
      errors << chunk->errors;
      return false;
    }
    if (chunk->piece)
      table.AddPiece(*chunk->piece);  // the piece stays with the chunk, its buffers for the next
    else
      out.write(chunk->output.data(), static_cast<std::streamsize>(chunk->output.size()));
    counted_.rows = chunk->counts.rows;
    counted_.refused += chunk->counts.refused;
    if (counted_.first_refusal.empty()) counted_.first_refusal = chunk->counts.first_refusal;
    Return(chunk);
    table.CheckWritten();
    if (table.failed()) return false;
  }
  return true;
}

bool ChunkScorers::WriteAll(TableScorer& table, std::ostream& out, std::ostream& errors) {
  while (!empty())
    if (!WriteOldest(true, table, out, errors)) return false;
  table.CountRowsScoredElsewhere(counted_);
  table.repaired_.merge(Repaired());
  return true;
}

std::set<std::string> ChunkScorers::Repaired() const {
  const std::lock_guard lock(mutex_);
  std::set<std::string> names;
  for (const auto& w : workers_)
    if (w) names.insert(w->repaired().begin(), w->repaired().end());
  return names;
}

}  // namespace quillon::batch
