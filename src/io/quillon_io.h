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
   row scored, 1 some refused, 2 failed. The outputs count only where it is not 2. */
int quillon_csv_run_finish(QuillonCsvRun* run, int read_error);
/* What the run said, a line a message: the problems and the summary of refused rows. */
const char* quillon_csv_run_messages(const QuillonCsvRun* run);
void quillon_csv_run_free(QuillonCsvRun* run);

#ifdef __cplusplus
}
#endif

#endif
