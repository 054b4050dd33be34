# voks_score() on a million cases given as vectors and as a data frame with column names: the
# medians of five timed runs each, after one warm-up, and their ratio (the frame form should cost
# little more than the vectors: the result's row names are copied only where the frame has its
# own). Beside them, where data.table is installed, the same cases joined to the norm table
# with data.table (the codes made the table's names first): voks_score() should take at most half
# of that. The frame's columns read whole afterwards are timed too.
# Usage: R CMD INSTALL build/r/long-double/quillon_*.tar.gz && Rscript bench/r_frame_bench.R [ROWS]
library(quillon)
args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args) > 0) as.integer(args[1]) else 1000000L
set.seed(7)
cases <- data.frame(
  raw_score = sample(5:25, n, replace = TRUE),
  gender = sample(c("f", "m", "female", "male"), n, replace = TRUE),
  age_band = sample(c("16-34", "35-54", "55+"), n, replace = TRUE),
  stringsAsFactors = FALSE)
vectors <- function() voks_score(cases$raw_score, cases$gender, age_band = cases$age_band)
frame <- function() voks_score(cases, raw_score = "raw_score", gender = "gender", age_band = "age_band")
invisible(vectors())
invisible(frame())
tv <- replicate(5, system.time(vectors())[["elapsed"]])
tf <- replicate(5, system.time(frame())[["elapsed"]])
cat(sprintf("%d rows: vectors median %.3f s, frame median %.3f s, frame / vectors %.2f\n", n, median(tv),
            median(tf), median(tf) / median(tv)))
# The result's columns hold each row's case until their memory is asked for: anyNA() asks for
# that of every number's column, which makes each a plain vector.
tw <- replicate(5, system.time(vapply(frame(), anyNA, NA))[["elapsed"]])
cat(sprintf("frame, then anyNA() of every column: median %.3f s\n", median(tw)))
if (requireNamespace("data.table", quietly = TRUE)) {
  library(data.table)
  norms <- as.data.table(voks_table(95))
  join <- function() {
    x <- as.data.table(cases)
    x[, gender := fifelse(gender %in% c("f", "female"), "female", "male")]
    norms[x, on = .(gender, age_band, score = raw_score)]
  }
  invisible(join())
  tj <- replicate(5, system.time(join())[["elapsed"]])
  cat(sprintf("data.table join median %.3f s: it takes %.2f times the frame form\n", median(tj),
              median(tj) / median(tf)))
}
