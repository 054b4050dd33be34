// A table's rows scored on several threads: the reading thread cuts a CSV file's text between
// rows (csv_row_cuts.h), or puts a statistics file's cases in bytes, in pieces of some tens of
// kilobytes; each worker reads and scores a piece with a scorer of its own (piece_scorer.h), and
// the pieces come back in the file's order to be written and counted.
// Runs without report sinks, whose rows depend on nothing but the row, its number and the
// header: CSV and JSON lines come back as text, data files and workbooks as pieces of their
// tables (binary_table.h).
// Where the run has no threads of its own (the page), a host hands a CSV file's pieces to scorers
// elsewhere and brings their results back, in any order (PieceHost).
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "io/batch_scoring.h"
#include "io/binary_table.h"
#include "io/piece_scorer.h"
#include "study/table_run.h"
#include "text/text_encoding.h"

namespace quillon::batch {

class TableScorer;

// Scorers elsewhere, for a CSV file's pieces of text rows: they are made from the setup's bytes
// (PieceScorer::FromSetup) and given the pieces in order, each with its sequence number; each
// piece's output and result (PieceScorer::Result) come back through ChunkScorers::Deliver.
class PieceHost {
 public:
  virtual ~PieceHost() = default;
  virtual void Begin(std::string_view setup) = 0;
  virtual void Give(long sequence, std::string_view text, long rows_before) = 0;
};

class ChunkScorers {
 public:
  using Chunk = RowPiece;

  // `header`: the text the table's scorer read its header row from. `workers`: 1 or more.
  ChunkScorers(const Options& options, std::string input_name, char delimiter, Encoding encoding,
               std::string header, unsigned workers);
  // A statistics file's cases (stat_cell_rows.h), after its variables and file info, which must
  // outlive the scorers.
  ChunkScorers(const Options& options, std::string input_name, const std::vector<StatVariable>& variables,
               const StatFileInfo& info, unsigned workers);
  // A CSV file's pieces scored by `host`'s scorers, which it begins here.
  ChunkScorers(const Options& options, char delimiter, Encoding encoding, const std::string& header,
               PieceHost& host);
  ~ChunkScorers();
  ChunkScorers(const ChunkScorers&) = delete;
  ChunkScorers& operator=(const ChunkScorers&) = delete;

  // Whether any worker could be started: where the system gives no thread, the caller scores
  // alone.
  bool started() const { return host_ != nullptr || !threads_.empty(); }

  // Whether as many pieces are out as may be: the oldest must be taken before the next is given.
  // A host keeps its own count of the pieces it holds.
  bool full() const { return host_ == nullptr && in_order_.size() >= capacity_; }
  bool empty() const { return in_order_.empty(); }
  // The pieces given to a host and not yet delivered back.
  long out() const;
  // A piece's output and result from the host's scorer: false where no piece given has that
  // number, or it came back already, or the result is no such bytes.
  bool Deliver(long sequence, std::string_view output, std::string_view result);
  // A piece to score, after `rows_before` data rows; not when full().
  void Give(std::string_view text, long rows_before);
  // The maker of a statistics file's cells from their values, before the first piece that holds
  // values is given; it must outlive the workers.
  void SetCellMaker(const StatCellMaker* maker) {
    const std::lock_guard lock(mutex_);
    maker_ = maker;
  }
  // The oldest piece given, once scored (waiting for it with `wait`, else null when it is not
  // done yet or none is out). Hand it back with Return once its rows are written.
  Chunk* Oldest(bool wait);
  void Return(Chunk* chunk);

  // The oldest pieces' rows to `out` (text rows) or to the table's scorer (pieces of a data
  // file's), their counts to the others': the oldest, waited for with `wait`, and every one done
  // after it. False where one failed (its line then goes to `errors`) or the output did. A host's
  // pieces are never waited for: they must have come back.
  bool WriteOldest(bool wait, TableScorer& table, std::ostream& out, std::ostream& errors);
  // Every piece given written so, and their counts and repaired columns told to the table's
  // scorer, which goes on from there.
  bool WriteAll(TableScorer& table, std::ostream& out, std::ostream& errors);
  // The counts of the pieces written so far.
  const study::RunCounts& counted() const { return counted_; }

  // A piece's size, as read: rows enough that handing it over costs little beside scoring it,
  // and few enough that the pieces out at once hold a few megabytes at most (a workbook's rows
  // come out twenty times their CSV's size).
  static std::size_t ChunkBytes(Format output) { return (output == Format::kXlsx ? std::size_t{2} : std::size_t{32}) << 10; }
  // The same where a host scores the pieces (the page's helpers): they cross between cores as
  // messages, each costing far more than a thread's hand-over, so a piece holds four times the
  // bytes.
  static std::size_t HostedChunkBytes(Format output) { return 4 * ChunkBytes(output); }
  // The same for a statistics file's cases as the reading thread stages them, several times
  // their CSV's size: a workbook's pieces of as few bytes would hold a handful of cases each, and
  // handing them over would cost more than scoring them.
  static std::size_t StagedChunkBytes(Format output) {
    return output == Format::kXlsx ? std::size_t{8} << 10 : ChunkBytes(output);
  }
  // An SPSS file's cases staged as the values read take about a quarter of their cells' bytes:
  // a piece of them holds as many cases as a piece of cells.
  static std::size_t StagedValueBytes(Format output) { return StagedChunkBytes(output) / 4; }

 private:
  // The pieces out at once.
  static std::size_t Capacity(Format output, unsigned workers);
  void Start(unsigned workers);
  std::set<std::string> Repaired() const;
  study::RunCounts counted_;

  const Options& options_;
  const std::string input_name_;
  const char delimiter_;
  const Encoding encoding_;
  const std::string header_;
  const std::vector<StatVariable>* const variables_ = nullptr;  // a statistics file's, else null
  const StatCellMaker* maker_ = nullptr;                       // its cells' from values, where given
  const StatFileInfo* const info_ = nullptr;
  const std::size_t capacity_;
  PieceHost* const host_ = nullptr;
  long given_ = 0;                         // a host's pieces given so far
  std::set<std::string> host_repaired_;    // what its scorers repaired
  std::vector<std::unique_ptr<Chunk>> chunks_;
  std::vector<Chunk*> free_;
  std::deque<Chunk*> in_order_;  // given, not yet returned, oldest first
  mutable std::mutex mutex_;
  std::condition_variable work_, done_;
  std::deque<Chunk*> queue_;  // given, not yet taken by a worker
  bool stopping_ = false;
  std::vector<std::unique_ptr<PieceScorer>> workers_;
  std::vector<std::thread> threads_;
};

// How many workers a run takes beside its reading thread, 0 for none: a CSV file's, or a
// statistics file's (`statistics_file`).
unsigned ChunkWorkers(const Options& options, bool statistics_file = false);

}  // namespace quillon::batch
