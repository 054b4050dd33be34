// Tables written as files of other programs: an Excel workbook, an SPSS or a Stata data file.
// Unlike CSV they cannot be written a line at a time onto a stream (a workbook is a zip archive,
// SPSS and Stata want the number of rows first), so each collects its rows in a nameless
// temporary file and writes the whole file onto the output stream at the end.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "io/batch_scoring.h"
#include "io/stat_variable.h"

namespace quillon {
class PositionalOutput;
}

namespace quillon::batch {

struct Field;

class BinaryTable {
 public:
  virtual ~BinaryTable() = default;
  // The column names; the first kept.size() columns are a statistics file's variables.
  virtual void Header(const std::vector<std::string>& names, const std::vector<StatVariable>& kept) = 0;
  // False when the row cannot be taken; error() says why.
  virtual bool Row(const Field* fields, std::size_t count) = 0;
  // Writes the whole file onto `out`. False when it cannot be made; error() says why.
  virtual bool Finish(std::ostream& out) = 0;
  // `out`'s own file, where bytes may be put at their places before Finish (a statistics file's
  // rows made while its dictionary is still open); the table keeps it until Finish.
  virtual void SetPositional(PositionalOutput*) {}
  // The input data file's label and notes, which a data file keeps (before Header).
  void SetFileInfo(const StatFileInfo& info) { file_ = &info; }
  const std::string& error() const { return error_; }
  // What the file could not hold of the input's variables, a line each (after Finish).
  const std::vector<std::string>& notes() const { return notes_; }

  // A table scored on several threads: each worker's rows go to a part (MakeBinaryTablePart),
  // which hands them over a piece at a time; the file's table, given the pieces in the rows'
  // order, holds what it would hold had it taken the rows itself.
  struct Piece {
    virtual ~Piece() = default;
  };
  // The rows of the next piece follow `rows_before` rows of the table.
  virtual void StartPieceAt(long /*rows_before*/) {}
  // The rows since the last piece into `piece` (made where null, else its buffers reused).
  virtual void TakePiece(std::unique_ptr<Piece>& piece) { piece.reset(); }
  // False when the piece cannot be taken; error() says why.
  virtual bool AddPiece(Piece&) { return false; }

 protected:
  std::string error_;
  std::vector<std::string> notes_;
  const StatFileInfo* file_ = nullptr;
};

// The table for `format` (kXlsx, kSav or kDta); `workers`: the threads beside the caller's that
// may write parts of it, 0 for none.
std::unique_ptr<BinaryTable> MakeBinaryTable(Format format, unsigned workers = 0);

// A part of the table for `format`.
std::unique_ptr<BinaryTable> MakeBinaryTablePart(Format format);
std::unique_ptr<BinaryTable> MakeXlsxTablePart(std::size_t max_rows);

// The rows an Excel sheet holds below its header row.
inline constexpr std::size_t kXlsxMaxRows = 1048575;

// A workbook that takes at most `max_rows` rows below its header (kXlsxMaxRows in every real
// run; fewer where a test needs to reach the limit quickly).
std::unique_ptr<BinaryTable> MakeXlsxTable(std::size_t max_rows);

// The folder for scratch data: $TMPDIR, or /tmp.
std::string ScratchFolder();

// A nameless file for scratch data in ScratchFolder(), gone when closed; -1 with errno set when
// none can be made.
int OpenScratchFile();

}  // namespace quillon::batch
