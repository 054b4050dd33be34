# voks_score() on a million cases given as vectors and as a data frame with column names: the
# medians of five timed runs each, after one warm-up, and their ratio (the frame form should cost
# little more than the vectors: the result's row names are copied only where the frame has its
# own).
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
