#include "io/csv_chunk_scorers.h"

#include <algorithm>
#include <ostream>
#include <system_error>

#include "io/table_scorer.h"
#include "io/usable_processors.h"

namespace quillon::batch {

unsigned ChunkWorkers(const Options& options, bool statistics_file) {
#if defined(__EMSCRIPTEN__)
  (void)options;
  (void)statistics_file;
  return 0;
#else
  // A statistics file's case costs its worker more than a CSV row (its cells are made from the
  // values read, and their labels found), and its reader less: one worker more keeps pace.
  const unsigned threads =
      options.threads > 0 ? options.threads : std::clamp(UsableProcessors(), 1u, statistics_file ? 6u : 5u);
  return threads - 1;
#endif
}

std::size_t ChunkScorers::Capacity(Format output, unsigned workers) {
  // A piece's rows as CSV or SPSS are small: twice as many pieces as workers keep every worker
  // busy while the oldest is still being scored. So are a workbook's, whose pieces hold few rows
  // (ChunkBytes): with one piece more than workers, they stood a fifth of their time waiting for the
  // oldest. Other outputs' rows are larger (JSON's names, Stata's fixed widths), and memory holds
  // them to one piece more.
  return output == Format::kCsv || output == Format::kSav || output == Format::kXlsx ? 2 * std::size_t{workers} : std::size_t{workers} + 1;
}

ChunkScorers::ChunkScorers(const Options& options, std::string input_name, char delimiter, Encoding encoding,
                           std::string header, unsigned workers)
    : options_(options), input_name_(std::move(input_name)), delimiter_(delimiter), encoding_(encoding),
      header_(std::move(header)), capacity_(Capacity(options.format, workers)) {
  Start(workers);
}

ChunkScorers::ChunkScorers(const Options& options, std::string input_name,
                           const std::vector<StatVariable>& variables, const StatFileInfo& info, unsigned workers)
    : options_(options), input_name_(std::move(input_name)), delimiter_(','), encoding_(Encoding::kUtf8),
      variables_(&variables), info_(&info), capacity_(Capacity(options.format, workers)) {
  Start(workers);
}

ChunkScorers::ChunkScorers(const Options& options, char delimiter, Encoding encoding, const std::string& header,
                           PieceHost& host)
    : options_(options), delimiter_(delimiter), encoding_(encoding), capacity_(0), host_(&host) {
  host.Begin(PieceScorer::Setup(delimiter, encoding, header));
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
      auto worker = variables_ ? std::make_unique<PieceScorer>(options_, input_name_, *variables_, *info_)
                               : std::make_unique<PieceScorer>(options_, input_name_, delimiter_, encoding_, header_);
      PieceScorer& w = *worker;
      std::unique_lock lock(mutex_);
      workers_[i] = std::move(worker);
      while (true) {
        work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        Chunk* chunk = queue_.front();
        queue_.pop_front();
        const StatCellMaker* maker = maker_;
        lock.unlock();
        w.Score(*chunk, maker);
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
  if (host_) {
    // The host copies the text: the chunk keeps its place in the order alone.
    if (free_.empty()) {
      chunks_.push_back(std::make_unique<Chunk>());
      free_.push_back(chunks_.back().get());
    }
    Chunk* chunk = free_.back();
    free_.pop_back();
    chunk->rows_before = rows_before;
    chunk->done = false;
    chunk->sequence = given_++;
    in_order_.push_back(chunk);
    host_->Give(chunk->sequence, text, rows_before);
    return;
  }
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

long ChunkScorers::out() const {
  const std::lock_guard lock(mutex_);
  return static_cast<long>(std::count_if(in_order_.begin(), in_order_.end(), [](const Chunk* c) { return !c->done; }));
}

bool ChunkScorers::Deliver(long sequence, std::string_view output, std::string_view result) {
  if (!host_) return false;
  const auto it = std::find_if(in_order_.begin(), in_order_.end(),
                               [sequence](const Chunk* c) { return c->sequence == sequence; });
  if (it == in_order_.end() || (*it)->done) return false;
  Chunk& chunk = **it;
  if (!PieceScorer::ReadResult(result, chunk, host_repaired_)) return false;
  chunk.output.assign(output);
  chunk.piece.reset();
  chunk.done = true;
  return true;
}

ChunkScorers::Chunk* ChunkScorers::Oldest(bool wait) {
  std::unique_lock lock(mutex_);
  if (in_order_.empty()) return nullptr;
  Chunk* oldest = in_order_.front();
  if (wait && !host_)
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
  while (!empty()) {
    if (host_ && !in_order_.front()->done) {
      // Nothing here can wait for the host: it must bring every piece back first.
      table.Fail("the rows scored elsewhere did not all come back");
      return false;
    }
    if (!WriteOldest(true, table, out, errors)) return false;
  }
  table.CountRowsScoredElsewhere(counted_);
  table.repaired_.merge(Repaired());
  return true;
}

std::set<std::string> ChunkScorers::Repaired() const {
  const std::lock_guard lock(mutex_);
  std::set<std::string> names = host_repaired_;
  for (const auto& w : workers_)
    if (w) names.insert(w->repaired().begin(), w->repaired().end());
  return names;
}

}  // namespace quillon::batch
