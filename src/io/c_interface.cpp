// The io library's C interface (quillon_io.h) over the CSV run, with a study run's options.
#include <memory>
#include <stdexcept>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "io/batch_scoring.h"
#include "io/csv_chunk_scorers.h"
#include "io/piece_scorer.h"
#include "io/quillon_io.h"
#include "io/stat_file_reader.h"
#include "study/case_sheet_writer.h"
#include "study/run_handle.h"

namespace {

// An output handed on a piece at a time, so that the caller holds one piece of it.
class PieceOutput : public std::streambuf {
 public:
  PieceOutput(int which, QuillonWrite write, void* context) : which_(which), write_(write), context_(context) {
    setp(piece_.data(), piece_.data() + piece_.size());
  }
  // Hands on what is still held, so the callback and its context must stay usable until the run is
  // freed.
  ~PieceOutput() override { sync(); }

 protected:
  // Runs when the buffer is full: sync hands on the whole piece and starts the buffer over, which
  // makes the room for `c`, the first byte of the next piece. Given eof there is no byte to store,
  // and not_eof keeps the answer from reading as a failure.
  int_type overflow(int_type c) override {
    sync();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  // An empty buffer makes no call, so the callback never gets a piece of size 0.
  int sync() override {
    if (pptr() > pbase()) write_(context_, which_, pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(piece_.data(), piece_.data() + piece_.size());
    return 0;
  }

 private:
  int which_;
  QuillonWrite write_;
  void* context_;
  // 262144 bytes, allocated before the constructor's body runs, which needs its address for setp.
  std::vector<char> piece_ = std::vector<char>(1 << 18);
};

// `c` is what the caller sees; its pointers lead into `row` and `columns`, so neither may change
// once `c` is filled.
struct Header {
  quillon::batch::HeaderRow row;
  std::vector<const char*> columns;
  QuillonCsvHeader c{};
};
Header header;  // the last answer, kept until the next call

// The caller's scorers elsewhere, through its two functions.
class CallerPieces : public quillon::batch::PieceHost {
 public:
  CallerPieces(QuillonPiecesBegin begin, QuillonGivePiece give, void* context)
      : begin_(begin), give_(give), context_(context) {}
  void Begin(std::string_view setup) override { begin_(context_, setup.data(), setup.size()); }
  void Give(long sequence, std::string_view text, long rows_before) override {
    give_(context_, sequence, text.data(), text.size(), rows_before);
  }

 private:
  QuillonPiecesBegin begin_;
  QuillonGivePiece give_;
  void* context_;
};

}  // namespace

// Piece and result stay here between calls: the pointers that quillon_piece_output and
// quillon_piece_result give hold until the next quillon_piece_score or the free.
struct QuillonPieceScorer {
  std::unique_ptr<quillon::batch::PieceScorer> scorer;
  quillon::batch::RowPiece piece;
  std::string result;
};

// Order matters among the members: `run` comes after the streams, messages and sheet writer it is
// given, so it is destroyed before them. The options are held by reference and must outlive the
// run. The callback tells the outputs apart by number: 0 the scored rows, 1 the reports, 2 the
// sheets.
struct QuillonCsvRun {
  QuillonCsvRun(QuillonRun& options, QuillonWrite write, void* context)
      : options(options), scored(0, write, context), reports(1, write, context), sheets(2, write, context) {}
  QuillonRun& options;
  PieceOutput scored, reports, sheets;
  std::ostream out{&scored}, report{&reports}, sheet_out{&sheets};
  std::unique_ptr<quillon::study::CaseSheetWriter> sheet_writer;
  bool sheet_failed = false;
  std::ostringstream messages;
  std::string messages_text;
  std::unique_ptr<quillon::batch::CsvRun> run;
  std::unique_ptr<CallerPieces> pieces;
};

extern "C" {

const QuillonCsvHeader* quillon_csv_header(QuillonRun* options, const char* head, size_t size) {
  header = Header();
  const std::string_view bytes(head, size);
  // A statistics package's file has no header row to read: only statistics_file is set, and the
  // column count stays 0.
  if (const auto format = quillon::batch::SniffInputFormat(bytes); format != quillon::batch::InputFormat::kCsv) {
    header.c.statistics_file = quillon::batch::InputFormatDescription(format);
    return &header.c;
  }
  header.row = quillon::batch::ReadHeaderRow(bytes, options->options);
  // Taken once `row` is in its final place, since moving a short string moves its characters too.
  for (const std::string& column : header.row.columns) header.columns.push_back(column.c_str());
  header.c.column_count = header.columns.size();
  header.c.columns = header.columns.data();
  header.c.delimiter = header.row.delimiter;
  header.c.encoding = header.row.encoding.c_str();
  header.c.invalid_bytes = header.row.invalid_bytes ? 1 : 0;
  return &header.c;
}

QuillonCsvRun* quillon_csv_run_new(QuillonRun* options, double input_size, int with_report,
                                   const QuillonSheetRequest* sheets, QuillonWrite write, void* context) {
  auto* run = new QuillonCsvRun(*options, write, context);
  // Written into the caller's own options before the CsvRun below is given them. The size must not
  // be negative, as the conversion has no defined result then.
  options->options.input_size = static_cast<std::uint64_t>(input_size);
  if (sheets) {
    const QuillonSheetTime& t = sheets->time;
    run->sheet_writer = std::make_unique<quillon::study::CaseSheetWriter>(
        run->sheet_out, sheets->paper == QUILLON_PAPER_LETTER ? quillon::sheet::Paper::kLetter : quillon::sheet::Paper::kA4,
        quillon::sheet::SheetTime{t.year, t.month, t.day, t.hour, t.minute});
  }
  // The messages name no program and no file: the caller shows them beside its file.
  run->run = std::make_unique<quillon::batch::CsvRun>(run->out, with_report ? &run->report : nullptr,
                                                      options->options, run->messages, "", run->sheet_writer.get());
  return run;
}

// A case sheet that cannot be made (a note no font shows) fails the run, which then writes nothing.
int quillon_csv_run_feed(QuillonCsvRun* run, const char* data, size_t size) {
  // After a sheet has failed the CsvRun is not entered again: each later feed answers 0, and
  // finish answers 2.
  if (run->sheet_failed) return 0;
  try {
    return run->run->Feed(std::string_view(data, size)) ? 1 : 0;
  } catch (const std::runtime_error& e) {
    run->sheet_failed = true;
    run->messages << "the case sheets cannot be made: " << e.what() << "\n";
    return 0;
  }
}

int quillon_csv_run_finish(QuillonCsvRun* run, int read_error) {
  if (run->sheet_failed) return 2;
  int status = 2;
  try {
    status = run->run->Finish(read_error != 0);
    // Pieces are still with the caller's scorers, so nothing is closed or flushed yet: the caller
    // delivers them and calls again.
    if (status == QUILLON_PIECES_OUT) return status;
    // A run with refused rows (status 1) still gets its sheets completed; a failed one (2) does
    // not.
    if (run->sheet_writer && status != 2) run->sheet_writer->Finish();
  } catch (const std::runtime_error& e) {
    run->messages << "the case sheets cannot be made: " << e.what() << "\n";
    return 2;
  }
  // Sends the last, partly filled pieces before the caller gets the status. Of 300000 bytes of
  // rows, 262144 went on when the buffer filled, and the other 37856 go here.
  run->sheet_out.flush();
  run->out.flush();
  run->report.flush();
  return status;
}

int quillon_csv_run_hand_pieces(QuillonCsvRun* run, QuillonPiecesBegin begin, QuillonGivePiece give,
                                void* context) {
  auto pieces = std::make_unique<CallerPieces>(begin, give, context);
  // The run is given the object by reference. If it takes the pieces, the object moves into
  // `run->pieces`, which leaves its address as it was; if it declines, the object is dropped here.
  if (!run->run->HandPiecesTo(*pieces)) return 0;
  run->pieces = std::move(pieces);
  return 1;
}

int quillon_csv_run_deliver(QuillonCsvRun* run, long sequence, const char* output, size_t output_size,
                            const char* result, size_t result_size) {
  return run->run->Deliver(sequence, std::string_view(output, output_size), std::string_view(result, result_size))
             ? 1
             : 0;
}

long quillon_csv_run_pieces_out(const QuillonCsvRun* run) { return run->run->PiecesOut(); }

int quillon_csv_run_awaiting(const QuillonCsvRun* run) { return run->run->Awaiting() ? 1 : 0; }

QuillonPieceScorer* quillon_piece_scorer_new(QuillonRun* options, const char* setup, size_t size) {
  auto scorer = quillon::batch::PieceScorer::FromSetup(options->options, "", std::string_view(setup, size));
  // Null tells the caller that no scorer could be made from this setup.
  if (!scorer) return nullptr;
  auto* made = new QuillonPieceScorer;
  made->scorer = std::move(scorer);
  return made;
}

// The text is copied into the piece, so the caller's buffer is free again on return. Score comes
// first, as Result is made from the piece it has worked on.
void quillon_piece_score(QuillonPieceScorer* scorer, const char* text, size_t size, long rows_before) {
  scorer->piece.text.assign(text, size);
  scorer->piece.rows_before = rows_before;
  scorer->scorer->Score(scorer->piece);
  scorer->result = scorer->scorer->Result(scorer->piece);
}

const char* quillon_piece_output(const QuillonPieceScorer* scorer, size_t* size) {
  *size = scorer->piece.output.size();
  return scorer->piece.output.data();
}

const char* quillon_piece_result(const QuillonPieceScorer* scorer, size_t* size) {
  *size = scorer->result.size();
  return scorer->result.data();
}

void quillon_piece_scorer_free(QuillonPieceScorer* scorer) { delete scorer; }

const char* quillon_csv_run_messages(const QuillonCsvRun* run) {
  auto* mutable_run = const_cast<QuillonCsvRun*>(run);
  // str() gives a temporary, so the text is kept in the run: the pointer holds until the next call
  // of this function or the free. Casting const away is allowed because quillon_csv_run_new makes
  // every run as a non-const object.
  mutable_run->messages_text = run->messages.str();
  return mutable_run->messages_text.c_str();
}

void quillon_csv_run_free(QuillonCsvRun* run) { delete run; }

}  // extern "C"
