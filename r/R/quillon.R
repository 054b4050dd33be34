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

as_text <- function(x) {
  if (is.factor(x)) x <- as.character(x)
  if (is.logical(x) && all(is.na(x))) x <- as.character(x)
  x
}

#' Percentile ranks and interval estimates for cases
#'
#' Scores each case as the Quillon program and `quillon-batch` do: the normative cell from the
#' gender and the age band (or the age in years), the raw score truncated to a whole number, the
#' percentile rank and its interval estimate. Arguments of length 1 are recycled.
#'
#' Gender accepts `"f"`, `"female"`, `"m"` and `"male"` in any case, and factors. An age is
#' banded by completed years (16-34, 35-54, 55 and above); under 16 is refused. A numeric raw
#' score is truncated as the program's Compute command does; a character one is read as its
#' worksheet reads it, a decimal comma included (`"12,5"` is 12.5, scored as 12), and `""`,
#' `"NA"`, `"N/A"`, `"."` and `NA` are missing. A refused case gets `NA` in the numbers and its
#' reason in `error`; one warning counts them.
#'
#' @param raw_score Raw scores, numeric or character.
#' @param gender Genders, character or factor.
#' @param age_band Age bands: `"16-34"`, `"35-54"` or `"55+"`. Used where given.
#' @param age Ages in years, numeric or character; used where a case has no age band.
#' @param level Interval level, 95 or 90.
#' @return A data frame with one row per case and the columns `gender`, `age_band`,
#'   `raw_score`, `score`, `level`, `count_below`, `count_at`, `cell_n`, `pr`, `pr_lower`,
#'   `pr_upper` (percentages) and `error`.
#' @examples
#' voks_score(c(12, 25, 4), gender = c("f", "m", "m"), age_band = c("16-34", "55+", "35-54"))
#' voks_score("12,5", gender = "female", age = 41, level = 90)
#' @export
voks_score <- function(raw_score, gender, age_band = NULL, age = NULL, level = 95) {
  raw_score <- as_text(raw_score)
  gender <- as_text(gender)
  age_band <- if (is.null(age_band)) NULL else as_text(age_band)
  age <- if (is.null(age)) NULL else as_text(age)
  if (is.null(age_band) && is.null(age)) stop("give `age_band` or `age`", call. = FALSE)
  n <- max(length(raw_score), length(gender), length(age_band), length(age), length(level))
  if (length(raw_score) == 0L || length(gender) == 0L) n <- 0L
  raw_score <- recycle(raw_score, n, "raw_score")
  gender <- recycle(as.character(gender), n, "gender")
  if (!is.null(age_band)) age_band <- recycle(as.character(age_band), n, "age_band")
  if (!is.null(age)) age <- recycle(age, n, "age")
  level <- recycle(as.numeric(level), n, "level")
  if (!is.numeric(raw_score)) raw_score <- as.character(raw_score)
  if (!is.null(age) && !is.numeric(age)) age <- as.character(age)
  if (!is.null(age_band) && !is.null(age)) age_band[is.na(age_band)] <- ""
  result <- score_cases(raw_score, gender, age_band, age, level)
  refused <- sum(!is.na(result$error))
  if (refused > 0L) {
    first <- which(!is.na(result$error))[1L]
    warning(sprintf("%d of %d cases refused; the first is case %d: %s", refused, n, first,
                    result$error[first]), call. = FALSE)
  }
  result
}

#' The whole norm table
#'
#' Every normative cell, raw score (5 to 25) and interval level: the same rows and columns as
#' `quillon-batch --table`, with the numbers at full precision.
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

#' The report of one case
#'
#' The lines of the report the Quillon results window shows for the case as its first report.
#'
#' @param raw_score The raw score (5 to 25), numeric; truncated as the Compute command does.
#' @param gender `"female"` or `"male"` (or `"f"`, `"m"`).
#' @param age_band `"16-34"`, `"35-54"` or `"55+"`.
#' @param level Interval level, 95 or 90.
#' @param summary List the normative summary.
#' @param notes The notes' lines.
#' @return A character vector, a line each.
#' @examples
#' writeLines(voks_report(12, "female", "16-34", notes = "first visit"))
#' @export
voks_report <- function(raw_score, gender, age_band, level = 95, summary = FALSE,
                        notes = character()) {
  stopifnot(length(raw_score) == 1L, length(gender) == 1L, length(age_band) == 1L,
            length(level) == 1L, length(summary) == 1L)
  case_report(as.character(as_text(raw_score)), as.character(as_text(gender)),
              as.character(as_text(age_band)), as.numeric(level), isTRUE(summary),
              as.character(notes))
}
