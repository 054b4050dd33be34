# voks_score() on a million cases: the median of five timed runs, after one warm-up.
# Usage: R CMD INSTALL build/r/long-double/quillon_*.tar.gz && Rscript bench/r_score_bench.R [ROWS]
library(quillon)
args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args) > 0) as.integer(args[1]) else 1000000L
set.seed(7)
cases <- data.frame(
  raw_score = sample(5:25, n, replace = TRUE),
  gender = sample(c("f", "m", "female", "male"), n, replace = TRUE),
  age_band = sample(c("16-34", "35-54", "55+"), n, replace = TRUE),
  stringsAsFactors = FALSE)
run <- function() voks_score(cases$raw_score, cases$gender, age_band = cases$age_band)
invisible(run())
times <- replicate(5, system.time(run())[["elapsed"]])
cat(sprintf("voks_score on %d rows: median %.3f s over 5 runs (%s)\n", n, median(times),
            paste(sprintf("%.3f", times), collapse = ", ")))
