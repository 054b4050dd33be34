/* The study library's C interface: what the Python module, the R package and the browser page
   call, each converting its own types and nothing more. A run takes options by the option
   table's names, scores rows of fields one at a time, and tells a problem in the words of the
   front end that made it. Texts are UTF-8 with their sizes; a run is used by one thread. */
#ifndef QUILLON_STUDY_H
#define QUILLON_STUDY_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QuillonRun QuillonRun;

/* Whose words a problem is told in: "--female" (the command line), "`female`" (Python, R), "the
   Female codes" (the page's form). */
enum QuillonWords { QUILLON_WORDS_COMMAND_LINE = 0, QUILLON_WORDS_PYTHON = 1, QUILLON_WORDS_R = 2,
                    QUILLON_WORDS_PAGE = 3 };

/* The fields of a row, in this order. */
enum QuillonField { QUILLON_ID = 0, QUILLON_GENDER, QUILLON_AGE_BAND, QUILLON_AGE, QUILLON_RAW_SCORE,
                    QUILLON_LEVEL, QUILLON_NOTES, QUILLON_FIELD_COUNT };

enum QuillonValueKind { QUILLON_ABSENT = 0, QUILLON_TEXT = 1, QUILLON_NUMBER = 2 };

/* One field as the caller holds it. ABSENT: the table has no such field (an id's absence gives
   the row's number). A missing number is NaN. */
typedef struct QuillonValue {
  int kind;
  const char* text;  /* TEXT */
  size_t text_size;
  double number;     /* NUMBER */
  const char* label; /* the value label it is read by, or NULL */
  size_t label_size;
  const char* shown; /* how the source shows it where that is more than the value (a label), or NULL */
  size_t shown_size;
  int shown_is_number;
} QuillonValue;

/* What an output column shows of a field. */
typedef struct QuillonEcho {
  const char* text;
  size_t size;
  int number;  /* a number's text, "." as its point */
  int missing; /* nothing to show: a missing value, or no such field */
} QuillonEcho;

/* One scored row; it lives until the run's next call. */
typedef struct QuillonRow {
  long number;  /* the row's number, from 1 */
  int refused;
  int gender;   /* 0 female, 1 male; -1 where not read */
  int age_band; /* 0 16-34, 1 35-54, 2 55+; -1 where not read */
  int level;    /* 95 or 90; 0 where not read */
  int score;    /* the truncated raw score, where scored */
  long long count_below, count_at, cell_n;
  double pr, pr_lower, pr_upper; /* percentages at full precision, where scored */
  QuillonEcho id, gender_echo, age_band_echo, raw_score_echo, level_echo;
  int age_band_echo_field; /* the field the age band's echo shows: QUILLON_AGE_BAND, or QUILLON_AGE */
  const char* reason; /* why the row was refused, or "" */
  size_t reason_size;
} QuillonRow;

QuillonRun* quillon_run_new(int words);
void quillon_run_free(QuillonRun* run);

/* An option by its name in the option table ("level", "female", "na", ...) and its value as the
   command line gives it. 0 taken; else 1, and quillon_run_problem tells why. */
int quillon_run_option(QuillonRun* run, const char* name, const char* value);
/* A list of codes given code by code: "female", "male", "band-16-34", "band-35-54", "band-55" or
   "na", with `field` naming the one field a missing-value code is for (NULL: every field). The
   list is replaced, or for "na" added to. */
void quillon_run_codes(QuillonRun* run, const char* list, const char* field, const char* const* codes,
                       size_t count);
/* The options checked together; call once before the first row. 0 fine; else 1. */
int quillon_run_check(QuillonRun* run);
/* The last problem, in the run's words ("" where none). */
const char* quillon_run_problem(const QuillonRun* run);

/* One row of QUILLON_FIELD_COUNT fields, read and scored. */
const QuillonRow* quillon_run_row(QuillonRun* run, const QuillonValue* fields);

/* The report of one case as the first report of a results window, its lines each ended by CR LF,
   with the notes' lines; NULL where the case is refused (quillon_run_problem tells why). */
const char* quillon_run_report(QuillonRun* run, const QuillonValue* fields, const char* const* notes,
                               size_t note_count, size_t* size);

/* When a case was computed, in local time; the sheet shows it, and nothing reads a clock. */
typedef struct QuillonSheetTime {
  int year, month, day, hour, minute;
} QuillonSheetTime;

enum QuillonPaper { QUILLON_PAPER_A4 = 0, QUILLON_PAPER_LETTER = 1 };
/* The paper of a locale ("en_US.UTF-8", "de-DE"): Letter where its country uses it, else A4. */
int quillon_paper_for_locale(const char* locale);

/* One case's sheet: a one-page PDF with the heading, the notes, the case's report (as
   quillon_run_report gives it) and its chart. The bytes live until the run's next call; NULL
   where the case is refused or a note holds a character no font can show (quillon_run_problem
   tells why). */
const char* quillon_run_case_sheet(QuillonRun* run, const QuillonValue* fields, const char* const* notes,
                                   size_t note_count, int paper, const QuillonSheetTime* time, size_t* size);

/* The fallback fonts a sheet embeds glyphs from where the standard fonts lack a character, in
   the order they are tried: their count, and font `index`'s file as the system holds it. A front
   end without those files (the page) gives their bytes instead; 0 taken, else 1. */
size_t quillon_font_count(void);
const char* quillon_font_path(size_t index);
int quillon_font_provide(size_t index, const char* data, size_t size);

/* One row of the norm table. */
typedef struct QuillonNormRow {
  const char* gender;
  const char* age_band;
  int score, level;
  long long count_below, count_at, cell_n;
  double pr, pr_lower, pr_upper;
} QuillonNormRow;

/* The norm table's rows for `level` (95 or 90; 0 for both): every cell, raw score 5 to 25 and
   level, in the batch tool's order. 252 for both levels, 126 for one. */
size_t quillon_norm_table_size(int level);
/* Row `index` of the table for `level`; 0 where it has one, else 1. */
int quillon_norm_table_row(int level, size_t index, QuillonNormRow* out);

/* The option table, from which each front end makes its argument lists and form. */
typedef struct QuillonOption {
  const char* name;          /* the command line's, without "--" */
  const char* kind;          /* "flag", "value" or "repeatable" */
  const char* value_name;    /* what --help calls its value, or "" for a flag */
  const char* default_value; /* as --help states it, or "" */
  const char* help;
  const char* argument;      /* the Python and R functions' argument, or "" where they have none */
  const char* form_field;    /* the page's form field, or "" */
  int code_list;             /* a list of codes, which R and Python give code by code */
  int reports_only;          /* it bears on reports alone */
} QuillonOption;
size_t quillon_option_count(void);
/* Option `index` of the table; 0 where it has one, else 1. */
int quillon_option(size_t index, QuillonOption* out);

/* The version ("1.4.0"); the vocabulary's names of the genders (0, 1) and age bands (0 to 2). */
const char* quillon_version(void);
const char* quillon_gender_name(int gender);
const char* quillon_age_band_name(int age_band);

/* The output columns' names, in their order: 13. */
size_t quillon_column_count(void);
const char* quillon_column_name(size_t column);

#ifdef __cplusplus
}
#endif

#endif
