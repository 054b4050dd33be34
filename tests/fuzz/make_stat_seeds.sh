#!/usr/bin/env bash
# The seeds of the statistics-file fuzz corpus: one small file of each format whose variables
# carry the field names (gender, age_band, and rawscore, which the fuzz target maps to raw_score), so that mutations reach the cases and not
# only the dictionary. Written by haven, the portable and .sas7bdat copies by ReadStat's converter.
# Needs scripts/install-deps.sh bench. Usage: tests/fuzz/make_stat_seeds.sh
set -euo pipefail
cd "$(dirname "$0")/stat_corpus"
Rscript -e '
library(haven)
d <- data.frame(id = c("a", "b", "c", "d"))
d$gender <- labelled(c(1, 2, 1, 9), c(weiblich = 1, male = 2))
d$age_band <- labelled(c(1, 2, 3, NA), c("16-34" = 1, "35-54" = 2, "55+" = 3))
d$rawscore <- labelled_spss(c(12, 17.5, 999, 4), c("keine Angabe" = 999), na_values = 999)
write_sav(d, "seed.sav")
write_sav(d, "seed.zsav", compress = "zsav")
write_dta(d, "seed.dta")
write_xpt(zap_labels(d), "seed.xpt", version = 8)
u <- d; names(u) <- toupper(names(u)); write_sav(u, "upper.sav")
'
rm -f seed.por seed.sas7bdat
readstat upper.sav seed.por >/dev/null
readstat seed.dta seed.sas7bdat >/dev/null
rm upper.sav
