#' Percentile ranks with interval estimates for the Voksian Scale
#'
#' The package scores raw scores on the Voksian Scale (VOKS, 5 to 25) against the six built-in
#' normative samples of Quillon (women and men aged 16 to 34, 35 to 54 and 55 and above;
#' N = 10,990) with the very same C++ core as the Quillon program and its batch tool.
#'
#' @keywords internal
#' @useDynLib quillon, .registration = TRUE
#' @importFrom Rcpp sourceCpp
"_PACKAGE"

recycle <- function(values, n, name) {
  if (length(values) == n) return(values)
  if (length(values) == 1L) return(rep(values, n))
  stop(sprintf("`%s` has length %d; it must have length 1 or %d", name, length(values), n),
       call. = FALSE)
}

# Factors become their labels, and every text becomes UTF-8, whatever its declared encoding.
as_text <- function(x) {
  if (is.factor(x)) x <- as.character(x)
  if (is.logical(x) && all(is.na(x))) x <- as.character(x)
  if (is.character(x)) x <- enc2utf8(x)
  x
}

# A labelled vector of haven (read_sav(), read_dta(), read_sas()) as the C++ side takes it: the
# values, with SPSS's user-defined missing values (na_values, na_range) made NA, and beside them
# each value's label (NA where it has none). The labels are read first, as quillon-batch does.
# `shown` is what a refused case echoes: the label of every labelled value, a user-missing one
# too, as the package shows it.
labelled_parts <- function(x) {
  values <- unclass(x)
  na_values <- attr(x, "na_values", exact = TRUE)
  na_range <- attr(x, "na_range", exact = TRUE)
  labels <- attr(x, "labels", exact = TRUE)
  attributes(values) <- NULL
  missing <- is.na(values)
  if (!is.null(na_values)) missing <- missing | values %in% na_values
  if (!is.null(na_range)) missing <- missing | (values >= na_range[1L] & values <= na_range[2L])
  given <- values
  values[missing] <- NA
  read_as <- rep(NA_character_, length(values))
  shown <- read_as
  if (!is.null(labels)) {
    keys <- labels
    attributes(keys) <- NULL
    # A missing value is never read through a label: match() would pair NA (a tagged NA too)
    # with a label on a tagged NA.
    hit <- match(given, keys)
    hit[is.na(given)] <- NA
    shown[!is.na(hit)] <- names(labels)[hit[!is.na(hit)]]
    read_as[!missing] <- shown[!missing]
  }
  if (is.character(values)) values <- enc2utf8(values) else values <- as.numeric(values)
  list(values = values, labels = enc2utf8(read_as), shown = enc2utf8(shown))
}

# One case field recycled to n: numbers stay numbers, everything else becomes UTF-8 text, and a
# labelled vector becomes its values and labels.
case_field <- function(x, n, name, optional = FALSE) {
  if (is.null(x) && optional) return(NULL)
  if (inherits(x, "haven_labelled")) {
    parts <- labelled_parts(x)
    return(list(values = recycle(parts$values, n, name), labels = recycle(parts$labels, n, name)))
  }
  x <- recycle(as_text(x), n, name)
  if (!is.numeric(x)) x <- as.character(x)
  x
}

# The option table's options beside the codes and the level, by their arguments (made by
# scripts/build-r.sh): each given one as the text the run takes, TRUE and FALSE as 1 and 0.
table_options <- @OTHER_OPTIONS@
other_options <- function(env) {
  out <- character()
  for (argument in names(table_options)) {
    v <- get(argument, envir = env)
    if (is.null(v)) next
    out[[table_options[[argument]]]] <- if (is.logical(v)) (if (isTRUE(v)) "1" else "0") else as.character(v)[1L]
  }
  out
}

# Codes as given, or one text of comma-separated codes split as quillon-batch splits --female w,Frau.
codes <- function(x, name) {
  if (is.null(x)) return(NULL)
  x <- enc2utf8(as.character(x))
  if (length(x) == 1L && !is.na(x) && grepl(",", x, fixed = TRUE)) {
    parts <- strsplit(x, ",", fixed = TRUE)[[1L]]
    x <- if (endsWith(x, ",")) c(parts, "") else parts
  }
  if (anyNA(x)) stop(sprintf("`%s` holds NA; give the codes as texts", name), call. = FALSE)
  x
}

# Missing codes: a vector for every field, or a list with codes of single fields by name.
na_codes <- function(na) {
  if (!is.list(na)) return(codes(na, "na"))
  if (is.null(names(na))) names(na) <- rep("", length(na))
  mapply(function(x, field) codes(x, if (field == "") "na" else sprintf("na$%s", field)), na,
         names(na), SIMPLIFY = FALSE)
}

# A level other than 95 or 90 is refused before any case is read, as voks_table() refuses it.
check_level <- function(level) {
  values <- suppressWarnings(as.numeric(level))
  if (length(values) == 0L || anyNA(values) || any(!values %in% c(95, 90)))
    stop("`level` must be 95 or 90", call. = FALSE)
}

band_codes <- function(band_16_34, band_35_54, band_55) {
  list(codes(band_16_34, "band_16_34"), codes(band_35_54, "band_35_54"), codes(band_55, "band_55"))
}

#' Percentile ranks and interval estimates for cases
#'
#' Scores each case as the Quillon program and `quillon-batch` do, with the same reading rules
#' and in the same order: the gender, then the normative cell's age band (or the age in years),
#' then the level, then the raw score. The raw score is truncated to a whole number; the result
#' is the percentile rank and its interval estimate. Arguments of length 1 are recycled; an
#' argument of length 0 beside longer ones is an error that names it.
#'
#' Gender accepts `"f"`, `"female"`, `"m"` and `"male"` in any case, factors, and the codes in
#' `female` and `male`. A labelled vector of the haven package (as `read_sav()`, `read_dta()` and
#' `read_sas()` give) is read through its value labels, as `quillon-batch` reads the file: a
#' gender coded 1/2 and labelled `"female"`/`"male"` needs no codes, one labelled
#' `"weiblich"`/`"männlich"` takes `female = "weiblich", male = "männlich"`, and the value behind
#' a label still matches a code such as `female = 1`. The same holds for `age_band`. SPSS's
#' user-defined missing values (`labelled_spss`) are missing in every argument. An age band is `"16-34"`, `"35-54"` or `"55+"`, also written
#' `"16 - 34"`, with an en dash, `"55 +"` or `"55 and above"`, or one of the codes in
#' `band_16_34`, `band_35_54` and `band_55`. A case whose age band is missing is banded by its
#' age, by completed years (16-34, 35-54, 55 and above); an age under 16 or above 120 years, or
#' one that is not a number, is refused. A numeric raw score is truncated as the program's
#' Compute command does; a character one is read as its worksheet reads it, a decimal comma
#' included (`"12,5"` is 12.5, scored as 12). `NA`, `""`, `"NA"`, `"N/A"`, `"."` and the codes in
#' `na` (compared as text after trimming: 999 is `"999"`) are missing in every argument; a
#' missing value is refused as `"gender is missing"`, `"age is missing"` and so on. A refused
#' case gets `NA` in the numbers and its reason in `error`; one warning counts them.
#'
#' A data frame may come first, with the fields as its column names:
#' `voks_score(study, raw_score = "VOKS total", gender = "Sex", age = "Age")`; the result keeps
#' the frame's row names, so that it lines up with the frame's rows. A level other than 95 or 90
#' is refused before any case is read. Codes come as a vector, or as one text of comma-separated
#' codes (`female = "w,Frau"`), split as `quillon-batch --female w,Frau` splits it.
#'
#' @param raw_score Raw scores, numeric or character; or a data frame whose columns the other
#'   arguments name.
#' @param gender Genders, character, factor, numeric codes, or a labelled vector of haven.
#' @param age_band Age bands, character, factor, numeric codes, or a labelled vector of haven.
#'   Used where given.
#' @param age Ages in years (16 to 120), numeric or character; used where a case has no age band.
#' @param level Interval level, 95 or 90.
#' @param female,male Further codes for the genders, such as `c("w", "1")`.
#' @param band_16_34,band_35_54,band_55 Codes for the age bands, such as `1`, `2` and `3`.
#' @param na Values that mean missing, such as `c(999, -99, "n/a")`; or a named list of codes
#'   for single fields, `list(gender = 9, raw_score = 99)` (as `quillon-batch --na gender=9`),
#'   with unnamed elements for every field.
#' @param id Case identifiers, copied to the result's `id` (without them: the case's number).
#' @TABLE_PARAMS@
#' @return A data frame with one row per case and the columns of `quillon-batch`: `id`,
#'   `gender`, `age_band`, `raw_score`, `score`, `level`, `count_below`, `count_at`, `cell_n`,
#'   `pr`, `pr_lower`, `pr_upper` (percentages) and `error`. Where cases repeat, a column holds
#'   each row's case and each case's values until a function asks for its memory (R's
#'   alternative representation); it reads, changes, copies and saves as the plain vector it
#'   then becomes.
#' @examples
#' voks_score(c(12, 25, 4), gender = c("f", "m", "m"), age_band = c("16-34", "55+", "35-54"))
#' voks_score("12,5", gender = "female", age = 41, level = 90)
#' study <- data.frame(VOKS = c(12, 25), Sex = c("w", "m"), Age = c(41, 70), row.names = c("P1", "P2"))
#' voks_score(study, raw_score = "VOKS", gender = "Sex", age = "Age", female = "w")
#' # An export with codes: 1/2 for the genders, 1 to 3 for the bands, 999 for missing.
#' voks_score(c(12, 999), gender = c(1, 2), age_band = c(3, 1), female = 1, male = 2,
#'            band_16_34 = 1, band_35_54 = 2, band_55 = 3, na = 999)
#' # An SPSS file read by haven: its value labels and user-missing values count.
#' if (requireNamespace("haven", quietly = TRUE)) {
#'   sex <- haven::labelled(c(1, 2), c(Frau = 1, Mann = 2))
#'   raw <- haven::labelled_spss(c(12, 999), na_values = 999)
#'   voks_score(raw, gender = sex, age_band = "16-34", female = "Frau", male = "Mann")
#' }
#' @export
# The arguments after age are the option table's (made by scripts/build-r.sh), then the id.
voks_score <- function(raw_score, gender, age_band = NULL, age = NULL, @SCORE_OPTIONS@, id = NULL) {
  # A data frame first, with column names for the fields: it lands in the first argument not
  # given by name, whichever that is.
  has_raw_score <- !missing(raw_score)
  has_gender <- !missing(gender)
  fields <- list(raw_score = if (has_raw_score) raw_score, gender = if (has_gender) gender,
                 age_band = age_band, age = age)
  frames <- names(fields)[vapply(fields, is.data.frame, logical(1))]
  data <- NULL
  if (length(frames) > 1L) stop("give one data frame, and the fields by column name", call. = FALSE)
  if (length(frames) == 1L) {
    data <- fields[[frames]]
    fields[frames] <- list(NULL)
    column <- function(name, what) {
      if (is.null(name)) return(NULL)
      if (!is.character(name) || length(name) != 1L)
        stop(sprintf("with a data frame, `%s` names a column", what), call. = FALSE)
      if (!name %in% names(data))
        stop(sprintf("the data frame has no column \"%s\" (for `%s`); its columns: %s", name, what,
                     paste(names(data), collapse = ", ")), call. = FALSE)
      data[[name]]
    }
    for (what in names(fields)) fields[[what]] <- column(fields[[what]], what)
    if (is.character(level) && length(level) == 1L) level <- column(level, "level")
    id <- column(id, "id")
  }
  # Without a data frame, an argument given as NULL (a misspelled column) is one of length 0,
  # refused below by its name.
  if (is.null(fields$raw_score) && (!is.null(data) || !has_raw_score) ||
      is.null(fields$gender) && (!is.null(data) || !has_gender))
    stop("give `raw_score` and `gender`", call. = FALSE)
  raw_score <- fields$raw_score
  gender <- fields$gender
  age_band <- fields$age_band
  age <- fields$age
  check_level(level)
  if (is.null(age_band) && is.null(age)) stop("give `age_band` or `age`", call. = FALSE)
  args <- list(raw_score = raw_score, gender = gender, age_band = age_band, age = age)
  args <- args[!vapply(args, is.null, logical(1))]
  lengths <- vapply(args, length, integer(1))
  n <- if (all(lengths == 0L)) 0L else max(lengths, length(level))
  if (n > 0L && any(lengths == 0L)) {
    empty <- names(lengths)[lengths == 0L]
    stop(sprintf("`%s` has length 0 beside arguments of length %d (a misspelled column?)",
                 empty[1L], n), call. = FALSE)
  }
  raw_score <- case_field(raw_score, n, "raw_score")
  gender <- case_field(gender, n, "gender")
  age_band <- case_field(age_band, n, "age_band", optional = TRUE)
  age <- case_field(age, n, "age", optional = TRUE)
  # One level stands for every case as it is, not copied for each of them.
  level <- as.numeric(level)
  if (length(level) != 1L) level <- recycle(level, n, "level")
  id <- case_field(id, n, "id", optional = TRUE)
  result <- score_cases(raw_score, gender, age_band, age, level, codes(female, "female"),
                        codes(male, "male"), band_codes(band_16_34, band_35_54, band_55),
                        na_codes(na), id, other_options(environment()))
  # The frame's own row names, where it has them; automatic ones (1 to n) the result has already,
  # and copying them would make a million texts and check them for duplicates.
  if (!is.null(data) && .row_names_info(data) > 0L) row.names(result) <- row.names(data)
  refused <- attr(result, "refused")
  first <- attr(result, "first_refused")
  attr(result, "refused") <- NULL
  attr(result, "first_refused") <- NULL
  if (refused > 0L) {
    warning(sprintf("%d of %d cases refused; the first is case %d: %s", refused, n, first,
                    result$error[first]), call. = FALSE)
  }
  result
}

#' The whole norm table
#'
#' Every normative cell, raw score (5 to 25) and interval level: the same rows and columns as
#' \code{quillon-batch --table}, with the numbers at full precision.
#'
#' @param level The levels to list, 95 and/or 90.
#' @return A data frame with the columns `gender`, `age_band`, `score`, `level`, `count_below`,
#'   `count_at`, `cell_n`, `pr`, `pr_lower` and `pr_upper` (percentages); 252 rows for both
#'   levels.
#' @examples
#' norms <- voks_table(95)
#' head(norms)
#' # Merge onto cases that already have the cell and the truncated score:
#' cases <- data.frame(gender = "female", age_band = "16-34", score = 12, level = 95)
#' merge(cases, norms)
#' @export
voks_table <- function(level = c(95, 90)) {
  level <- as.numeric(level)
  if (length(level) == 0L || any(!level %in% c(95, 90))) stop("`level` must be 95 and/or 90", call. = FALSE)
  norm_table(95 %in% level, 90 %in% level)
}

#' The case sheet of one case
#'
#' One page to keep in the person's file: the program's name and version, when the case was
#' computed, the notes, the report as [voks_report()] gives it, and the chart of the case. A PDF,
#' byte for byte what the Quillon windows, the page and `quillon-batch` make for the same case
#' and time.
#'
#' @inheritParams voks_report
#' @param computed_at When the case was computed (a `POSIXct`), shown in local time.
#' @param paper `"a4"` or `"letter"`; by default letter where the locale's country uses it.
#' @param file Where to write the sheet; it is written whole, or an earlier file is left as it
#'   was.
#' @return The PDF's bytes (a raw vector), or with `file` the file's name, invisibly.
#' @examples
#' pdf <- voks_case_sheet(12, "female", "16-34", notes = "first visit")
#' length(pdf)
#' @export
# The arguments after file are the option table's (made by scripts/build-r.sh).
voks_case_sheet <- function(raw_score, gender, age_band = NULL, age = NULL, level = 95,
                            summary = FALSE, notes = character(), computed_at = Sys.time(),
                            paper = NULL, file = NULL, @REPORT_OPTIONS@) {
  if (is.null(age_band) && is.null(age)) stop("give `age_band` or `age`", call. = FALSE)
  check_level(level)
  for (arg in list(list(raw_score, "raw_score"), list(gender, "gender"), list(age_band, "age_band"),
                   list(age, "age"), list(level, "level"), list(summary, "summary")))
    if (!is.null(arg[[1]]) && length(arg[[1]]) != 1L)
      stop(sprintf("`%s` must have length 1", arg[[2]]), call. = FALSE)
  if (!inherits(computed_at, "POSIXct") || length(computed_at) != 1L || is.na(computed_at))
    stop("`computed_at` must be one date-time (POSIXct)", call. = FALSE)
  if (is.null(paper)) {
    locale <- Sys.getenv(c("LC_ALL", "LC_PAPER", "LANG"))
    paper_code <- paper_for_locale(c(locale[nzchar(locale)], "")[[1]])
  } else if (is.character(paper) && length(paper) == 1L && tolower(paper) %in% c("a4", "letter")) {
    paper_code <- if (tolower(paper) == "a4") 0L else 1L
  } else {
    stop("`paper` must be \"a4\" or \"letter\"", call. = FALSE)
  }
  parts <- as.POSIXlt(computed_at)
  time <- c(parts$year + 1900L, parts$mon + 1L, parts$mday, parts$hour, parts$min)
  bytes <- case_sheet(case_field(raw_score, 1L, "raw_score"), case_field(gender, 1L, "gender"),
                      case_field(age_band, 1L, "age_band", TRUE), case_field(age, 1L, "age", TRUE),
                      as.numeric(level), isTRUE(summary),
                      enc2utf8(as.character(notes)), codes(female, "female"), codes(male, "male"),
                      band_codes(band_16_34, band_35_54, band_55), na_codes(na), paper_code,
                      as.integer(time), other_options(environment()))
  if (is.null(file)) return(bytes)
  # Whole or not at all: a scratch file beside it, renamed over it once written.
  scratch <- tempfile(".quillon-", tmpdir = dirname(normalizePath(file, mustWork = FALSE)))
  ok <- FALSE
  on.exit(if (!ok) unlink(scratch), add = TRUE)
  con <- base::file(scratch, "wb")
  tryCatch(writeBin(bytes, con), finally = close(con))
  if (!file.rename(scratch, file)) stop(sprintf("cannot write %s", file), call. = FALSE)
  ok <- TRUE
  invisible(file)
}

#' The report of one case
#'
#' The lines of the report the Quillon results window shows for the case as its first report.
#' The case is read by the rules of [voks_score()], so that both give the same score: numbers
#' are passed as numbers and truncated, never rounded.
#'
#' @param raw_score The raw score (5 to 25), numeric or character; truncated as the Compute
#'   command does.
#' @param gender `"female"` or `"male"` (or `"f"`, `"m"`, or a code in `female` or `male`).
#' @param age_band `"16-34"`, `"35-54"` or `"55+"` (or a spelling or code as in [voks_score()]).
#' @param age The age in years (16 to 120), used when `age_band` is not given.
#' @param level Interval level, 95 or 90.
#' @param summary List the normative summary.
#' @param notes The notes' lines.
#' @inheritParams voks_score
#' @return A character vector, a line each.
#' @examples
#' writeLines(voks_report(12, "female", "16-34", notes = "first visit"))
#' writeLines(voks_report(12, "female", age = 41))
#' @export
# The arguments after notes are the option table's (made by scripts/build-r.sh).
voks_report <- function(raw_score, gender, age_band = NULL, age = NULL, level = 95,
                        summary = FALSE, notes = character(), @REPORT_OPTIONS@) {
  if (is.null(age_band) && is.null(age)) stop("give `age_band` or `age`", call. = FALSE)
  check_level(level)
  for (arg in list(list(raw_score, "raw_score"), list(gender, "gender"), list(age_band, "age_band"),
                   list(age, "age"), list(level, "level"), list(summary, "summary")))
    if (!is.null(arg[[1]]) && length(arg[[1]]) != 1L)
      stop(sprintf("`%s` must have length 1", arg[[2]]), call. = FALSE)
  case_report(case_field(raw_score, 1L, "raw_score"), case_field(gender, 1L, "gender"),
              case_field(age_band, 1L, "age_band", TRUE), case_field(age, 1L, "age", TRUE),
              as.numeric(level), isTRUE(summary),
              enc2utf8(as.character(notes)), codes(female, "female"), codes(male, "male"),
              band_codes(band_16_34, band_35_54, band_55), na_codes(na), other_options(environment()))
}
