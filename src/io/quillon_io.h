/* The io library's C interface: a CSV file read and scored with a run's options (quillon_study.h),
   its outputs handed back a piece at a time. The page's worker calls it; its glue converts the
   answers to JSON and nothing more. */
#ifndef QUILLON_IO_H
#define QUILLON_IO_H

#include <stddef.h>

#include "study/quillon_study.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A file's header row as a run reads it, from the file's first bytes. */
typedef struct QuillonCsvHeader {
  /* The format's name where the bytes are a statistics package's file, not CSV ("an SPSS data
     file (.sav, .zsav)"), else NULL; the rest is then empty. */
  const char* statistics_file;
  size_t column_count;
  const char* const* columns; /* UTF-8 */
  char delimiter;             /* found from the header row, or the run's own */
  const char* encoding;       /* the encoding read: "UTF-8", "Windows-1252", ... */
  int invalid_bytes;          /* a name held bytes that are no text in that encoding */
} QuillonCsvHeader;

/* The header with `options`' delimiter and encoding; it lives until the next call. */
const QuillonCsvHeader* quillon_csv_header(QuillonRun* options, const char* head, size_t size);

typedef struct QuillonCsvRun QuillonCsvRun;

/* Where the outputs go, a piece at a time: `output` 0 the scored rows, 1 the report, 2 the case
   sheets. */
typedef void (*QuillonWrite)(void* context, int output, const char* data, size_t size);

/* A run of the whole file with `options` (checked), which must outlive it, as quillon-batch would
   do it with the same options; `input_size` is the file's size in bytes, for the progress.
   `sheets`, where not NULL, asks for a case sheet of every row on that paper (QUILLON_PAPER_A4 or
   QUILLON_PAPER_LETTER) at that time, as quillon-batch --case-sheets writes them. */
typedef struct QuillonSheetRequest {
  int paper;
  QuillonSheetTime time;
} QuillonSheetRequest;
QuillonCsvRun* quillon_csv_run_new(QuillonRun* options, double input_size, int with_report,
                                   const QuillonSheetRequest* sheets, QuillonWrite write, void* context);
/* The next bytes of the file: 1 while the run goes on, 0 once it has failed. */
int quillon_csv_run_feed(QuillonCsvRun* run, const char* data, size_t size);
/* The end of the file (`read_error`: it could not be read to its end): the exit status, 0 every
   row scored, 1 some refused, 2 failed. The outputs count only where it is not 2. A run whose
   pieces are out answers QUILLON_PIECES_OUT instead (see below). */
int quillon_csv_run_finish(QuillonCsvRun* run, int read_error);
/* Rows scored by other cores beside the run's (the page's other workers, each with a core of its
   own), where the run has no threads: from the first feed on, the run gives its data rows out a
   piece at a time, and takes each piece's output and result back, in any order. `begin` is
   called once, with the bytes a piece scorer is made from, before the first piece; `give` with
   each piece, its number (0, 1, ...) and the data rows before it. Answers 0, and the run scores
   its rows itself, where it must: with a report or case sheets. Call it before the first feed. */
typedef void (*QuillonPiecesBegin)(void* context, const char* setup, size_t size);
typedef void (*QuillonGivePiece)(void* context, long sequence, const char* text, size_t size, long rows_before);
int quillon_csv_run_hand_pieces(QuillonCsvRun* run, QuillonPiecesBegin begin, QuillonGivePiece give,
                                void* context);
/* A piece's output and result, as its scorer gave them: 1 while the run goes on, 0 once it has
   failed. */
int quillon_csv_run_deliver(QuillonCsvRun* run, long sequence, const char* output, size_t output_size,
                            const char* result, size_t result_size);
/* The pieces given and not yet delivered. No call waits for them: where the run needs them all
   back first (a row too long for a piece, the end of the file), quillon_csv_run_awaiting answers 1
   after a feed, and quillon_csv_run_finish answers QUILLON_PIECES_OUT; once none is out, the
   caller feeds again (no bytes are needed) or finishes again. */
long quillon_csv_run_pieces_out(const QuillonCsvRun* run);
int quillon_csv_run_awaiting(const QuillonCsvRun* run);
#define QUILLON_PIECES_OUT (-1)

/* A scorer of pieces, made from a run's `begin` bytes and the same options (checked). */
typedef struct QuillonPieceScorer QuillonPieceScorer;
QuillonPieceScorer* quillon_piece_scorer_new(QuillonRun* options, const char* setup, size_t size); /* NULL where
                                                                                                 setup is no such bytes */
/* Scores a piece; its output and result (for quillon_csv_run_deliver) live until the next call. */
void quillon_piece_score(QuillonPieceScorer* scorer, const char* text, size_t size, long rows_before);
const char* quillon_piece_output(const QuillonPieceScorer* scorer, size_t* size);
const char* quillon_piece_result(const QuillonPieceScorer* scorer, size_t* size);
void quillon_piece_scorer_free(QuillonPieceScorer* scorer);

/* What the run said, a line a message: the problems and the summary of refused rows. */
const char* quillon_csv_run_messages(const QuillonCsvRun* run);
void quillon_csv_run_free(QuillonCsvRun* run);

#ifdef __cplusplus
}
#endif

#endif
