# The reference table and the batch tool's output come from the project's own checks: the build
# script copies them in beside these tests.

test_that("voks_table() equals the independent reference table to the digit it holds", {
  ref <- read.csv(test_path("interval_table.csv"), colClasses = "character")
  tab <- voks_table()
  expect_equal(nrow(tab), 252L)
  expect_equal(names(tab), c("gender", "age_band", "score", "level", "count_below", "count_at",
                             "cell_n", "pr", "pr_lower", "pr_upper"))
  key <- function(d) paste(d$gender, d$age_band, d$score, d$level)
  ref <- ref[match(key(tab), key(ref)), ]
  expect_false(anyNA(ref$gender))
  expect_equal(tab$count_below, as.integer(ref$count_below))
  expect_equal(tab$count_at, as.integer(ref$count_at))
  expect_equal(tab$cell_n, as.integer(ref$cell_n))
  expect_identical(sprintf("%.10f", tab$pr), ref$pr)
  expect_identical(tab$pr, as.numeric(ref$pr_double))  # the very double every build stores
  # The bounds are multiples of 2^-16: exact in a double, and exact times 100.
  expect_identical(tab$pr_lower, as.numeric(ref$lower) * 100)
  expect_identical(tab$pr_upper, as.numeric(ref$upper) * 100)
  expect_equal(nrow(voks_table(90)), 126L)
  expect_true(all(voks_table(90)$level == 90))
  expect_error(voks_table(80), "95 and/or 90")
})

test_that("voks_score() gives the batch tool's values and reasons for the same rows", {
  skip_if_not(file.exists(test_path("batch_scored.csv")), "quillon-batch's references not given")
  cases <- read.csv(test_path("cases.csv"), colClasses = "character")
  batch <- read.csv(test_path("batch_scored.csv"), colClasses = "character")
  # Rows with an age band are scored by it, the others by their age, as the batch tool does.
  got <- suppressWarnings(voks_score(cases$raw_score, cases$gender, age_band = cases$age_band,
                                     age = cases$age, level = as.numeric(cases$level)))
  expect_equal(nrow(got), nrow(batch))
  scored <- batch$error == ""
  expect_identical(got$error[scored], rep(NA_character_, sum(scored)))
  expect_identical(got$error[!scored], batch$error[!scored])
  expect_identical(got$gender[scored], batch$gender[scored])
  expect_identical(got$age_band[scored], batch$age_band[scored])
  expect_identical(as.character(got$score[scored]), batch$score[scored])
  expect_identical(as.character(got$count_below[scored]), batch$count_below[scored])
  expect_identical(sprintf("%.4f", got$pr[scored]), batch$pr[scored])
  expect_identical(sprintf("%.4f", got$pr_lower[scored]), batch$pr_lower[scored])
  expect_identical(sprintf("%.4f", got$pr_upper[scored]), batch$pr_upper[scored])
  expect_true(all(is.na(got$pr[!scored])))
})

test_that("a case that repeats among many is scored as it is alone", {
  # A case's fields, as texts and as numbers, each scored alone (where no case repeats), then all
  # of them repeated in a shuffled frame: the same row wherever a case stands, its number its own.
  cases <- read.csv(test_path("cases.csv"), colClasses = "character")
  cases <- rbind(cases, data.frame(id = "x", gender = c("f", "x", NA, "m"), age_band = c("16-34", "35-54", "55+", NA),
                                   age = c("", "", "", "70"), raw_score = c("5", "12", "12", NA), level = "95"))
  cases$score_number <- suppressWarnings(as.numeric(cases$raw_score))
  alone <- function(raw) do.call(rbind, lapply(seq_len(nrow(cases)), function(i)
    suppressWarnings(voks_score(cases[[raw]][i], cases$gender[i], age_band = cases$age_band[i],
                                age = suppressWarnings(as.numeric(cases$age[i])),
                                level = as.numeric(cases$level[i])))))
  set.seed(11)
  order <- sample(rep(seq_len(nrow(cases)), 50))
  for (raw in c("raw_score", "score_number")) {
    one <- alone(raw)
    many <- suppressWarnings(voks_score(cases[[raw]][order], cases$gender[order], age_band = cases$age_band[order],
                                        age = suppressWarnings(as.numeric(cases$age[order])),
                                        level = as.numeric(cases$level[order])))
    expect_identical(many$id, seq_along(order))
    expected <- one[order, names(one) != "id"]
    row.names(expected) <- NULL
    expect_identical(many[names(many) != "id"], expected)
  }
})

test_that("a result of repeated cases reads, changes, copies and saves as plain vectors do", {
  # Its columns hold each row's case and each case's values until a function asks for their
  # memory: every way of reading them must give the same values, and a change one copy.
  set.seed(5)
  n <- 5000L
  raw <- sample(c(3:26, NA), n, replace = TRUE)
  gender <- sample(c("f", "m", "x"), n, replace = TRUE)
  band <- sample(c("16-34", "35-54", "55+"), n, replace = TRUE)
  got <- suppressWarnings(voks_score(raw, gender, age_band = band))
  # The same outputs, a row at a time: an id of text makes each row its own.
  alone <- suppressWarnings(voks_score(raw, gender, age_band = band, id = as.character(seq_len(n))))
  plain <- unserialize(serialize(got, NULL))
  expect_identical(plain, got)
  for (name in setdiff(names(got), "id")) {
    column <- got[[name]]
    expect_identical(column, alone[[name]], label = name)
    one_by_one <- vapply(seq_len(n), function(i) column[[i]], column[[1]])  # a value at a time
    expect_identical(one_by_one, plain[[name]], label = name)
    expect_identical(rev(column), rev(plain[[name]]), label = name)  # a region at a time
  }
  expect_identical(sum(got$count_at, na.rm = TRUE), sum(plain$count_at, na.rm = TRUE))
  expect_identical(got[!is.na(got$error), "error"][1:3], plain[!is.na(plain$error), "error"][1:3])
  # A change to one copy, by value and by its memory, leaves the others and the cases as they were.
  copy <- got
  copy$pr[1] <- -1
  copy$error[2] <- "changed"
  copy$score <- copy$score + 0L
  copy$score[3] <- 99L
  expect_identical(got, plain)
  expect_identical(copy$pr[-1], plain$pr[-1])
  expect_identical(c(copy$pr[1], copy$error[2], copy$score[3]), c("-1", "changed", "99"))
  expect_identical(copy$error[-2], plain$error[-2])
  again <- suppressWarnings(voks_score(raw, gender, age_band = band))
  expect_identical(again, plain)
  path <- tempfile(fileext = ".rds")
  saveRDS(got, path)
  expect_identical(readRDS(path), plain)
  expect_identical(rbind(got[1:10, ], got[n, ]), rbind(plain[1:10, ], plain[n, ]))
})

test_that("voks_score() recycles, takes factors and numbers, and warns once", {
  one <- voks_score(c(12, 12.9), factor(c("F", "female")), age_band = "16-34")
  expect_equal(one$score, c(12L, 12L))
  expect_equal(one$pr[1], one$pr[2])
  expect_equal(one$gender, c("female", "female"))
  expect_warning(res <- voks_score(c(12, NA, 30), "m", age = c(20, 20, 80)),
                 "2 of 3 cases refused; the first is case 2: raw_score is missing")
  expect_equal(res$error[3], "raw_score: 30 is outside the range 5 to 25")
  expect_warning(young <- voks_score(12, "f", age = 15.5), "under 16")
  expect_true(is.na(young$pr))
  expect_error(voks_score(1:3, c("f", "m"), age_band = "16-34"), "length 1 or 3")
  expect_error(voks_score(12, "f"), "age_band")
})

test_that("voks_report() gives the results window's lines", {
  skip_if_not(file.exists(test_path("report_1_2_25.txt")), "the literal reports not given")
  for (case in list(list(0, 0, 12, "first visit"), list(1, 2, 25, NULL), list(1, 1, 19, NULL))) {
    file <- test_path(sprintf("report_%d_%d_%d.txt", case[[1]], case[[2]], case[[3]]))
    expected <- readLines(file)
    got <- voks_report(case[[3]], c("female", "male")[case[[1]] + 1],
                       c("16-34", "35-54", "55+")[case[[2]] + 1],
                       notes = if (is.null(case[[4]])) character() else case[[4]])
    expect_identical(got, expected)
  }
})

test_that("voks_score() scores plausible ages only and names every missing field", {
  res <- suppressWarnings(voks_score(12, "f", age = c(999, 150, 120.5, 121, 120, 16)))
  expect_identical(res$error[1:4], c("age: 999 is not a plausible age in years",
                                     "age: 150 is not a plausible age in years",
                                     "age: 120.5 is not a plausible age in years",
                                     "age: 121 is not a plausible age in years"))
  expect_identical(res$age_band[5:6], c("55+", "16-34"))
  expect_true(all(is.na(res$pr[1:4])))
  miss <- suppressWarnings(voks_score(c(12, 12, 12, -99), c("", NA, "f", "f"),
                                      age_band = c("16-34", "16-34", "999", "16-34"),
                                      na = c(999, -99)))
  expect_identical(miss$error, c("gender is missing", "gender is missing", "age_band is missing",
                                 "raw_score is missing"))
})

test_that("voks_score() reads the study's codes and the usual band spellings", {
  res <- voks_score(12, gender = c(1, 2, "w", 2), age_band = c(1, 2, "55 +", "16 \u2013 34"),
                    female = c(1, "w"), male = 2, band_16_34 = 1, band_35_54 = 2, band_55 = 3)
  expect_identical(res$gender, c("female", "male", "female", "male"))
  expect_identical(res$age_band, c("16-34", "35-54", "55+", "16-34"))
  expect_true(all(is.na(res$error)))
  expect_error(voks_score(12, "f", age_band = "1", band_16_34 = 1, band_55 = 1), "given for both")
})

test_that("voks_score() refuses a zero-length argument beside longer ones, naming it", {
  df <- data.frame(gender = c("f", "m"), voks = c(12, 13))
  expect_error(voks_score(df$voks, df$gendr, age_band = "16-34"), "`gender` has length 0")
  expect_equal(nrow(voks_score(numeric(), character(), age_band = character())), 0L)
})

test_that("texts in any encoding come back as UTF-8", {
  notes <- iconv("Z\u00e4hne", "UTF-8", "latin1")
  expect_identical(Encoding(notes), "latin1")
  lines <- voks_report(12, "female", "16-34", notes = notes)
  expect_true(any(grepl("Z\u00e4hne", lines, fixed = TRUE)))
  expect_true(all(validUTF8(lines)))
  bad <- suppressWarnings(voks_score(12, iconv("m\u00e4nnlich", "UTF-8", "latin1"), age_band = "16-34"))
  expect_true(validUTF8(bad$error))
  expect_identical(nchar(bad$error) > 0, TRUE)
})

test_that("voks_report() reads a case as voks_score() does", {
  for (score in list((0.7 + 0.1) * 30, 4.9999999999999991, "12,5", 25)) {
    scored <- suppressWarnings(voks_score(score, "m", age_band = "55+"))
    if (is.na(scored$error)) {
      lines <- voks_report(score, "m", "55+")
      expect_true(any(grepl(sprintf("^  VOKS +%d ", scored$score), lines)), info = format(score))
    } else {
      expect_error(voks_report(score, "m", "55+"), scored$error, fixed = TRUE)
    }
  }
  expect_identical(voks_report(12, "female", age = 41), voks_report(12, "female", "35-54"))
  expect_error(voks_report(12, "female", age = 999), "not a plausible age")
})

test_that("labelled vectors of haven are read through their labels, as quillon-batch reads the file", {
  skip_if_not_installed("haven")
  skip_if_not(file.exists(test_path("study_scored.csv")), "quillon-batch's references not given")
  # The SPSS fixture and quillon-batch's scoring of it, copied in by the build script.
  study <- haven::read_sav(test_path("study.sav"), user_na = TRUE)
  batch <- read.csv(test_path("study_scored.csv"), colClasses = "character", encoding = "UTF-8")
  got <- suppressWarnings(voks_score(study$voks, gender = study$geschl, age_band = study$altersgr,
                                     age = study$alter, female = "weiblich",
                                     male = "m\u00e4nnlich"))
  expect_identical(ifelse(is.na(got$error), "", got$error), batch$error)
  expect_identical(ifelse(is.na(got$gender), "", got$gender), batch$gender)
  scored <- batch$error == ""
  expect_identical(sprintf("%.4f", got$pr[scored]), batch$pr[scored])
  expect_identical(sprintf("%.4f", got$pr_upper[scored]), batch$pr_upper[scored])

  # English labels need no codes; the value behind a label is still a code; 999 declared
  # user-missing is missing.
  sex <- haven::labelled(c(1, 2, 3), c(female = 1, male = 2, other = 3))
  raw <- haven::labelled_spss(c(12, 999, 12), c("no answer" = 999), na_values = 999)
  r <- suppressWarnings(voks_score(raw, gender = sex, age_band = "16-34"))
  expect_identical(r$gender, c("female", "male", "other"))
  expect_identical(r$error, c(NA, "raw_score is missing",
                              'gender: "other" is not one of female, male, f, m'))
  expect_identical(sprintf("%.4f", r$pr[1]), "49.3889")  # the reference table's female 16-34, 12
  coded <- voks_score(12, gender = haven::labelled(1, c(Frau = 1)), age_band = "16-34", female = 1)
  expect_identical(coded$gender, "female")
  band <- haven::labelled(c(1, 3), c("16-34" = 1, "55+" = 3))
  expect_identical(voks_score(12, gender = "m", age_band = band)$age_band, c("16-34", "55+"))
  expect_identical(voks_report(12, gender = haven::labelled(2, c(male = 2)), age_band = "55+"),
                   voks_report(12, gender = "male", age_band = "55+"))
})

test_that("a missing value is never read through a label, and a label's bad bytes are repaired", {
  skip_if_not_installed("haven")
  # A tagged NA with a label is missing, as quillon-batch reads the same file.
  band <- haven::labelled(c(NA, 2), c("16-34" = haven::tagged_na("a"), "35-54" = 2))
  got <- suppressWarnings(voks_score(c(12, 12), gender = "f", age_band = band))
  expect_identical(got$error, c("age_band is missing", NA))
  expect_identical(got$age_band[2], "35-54")
  # A label whose bytes are not UTF-8 is echoed as valid UTF-8, and the frame prints.
  sex <- haven::labelled(3, stats::setNames(3, "m\xe4nnlich"))
  bad <- suppressWarnings(voks_score(12, gender = sex, age_band = "16-34"))
  expect_true(validUTF8(bad$gender) && validUTF8(bad$error))
  expect_type(sprintf("%s %s", bad$gender, bad$error), "character")
  # Where R hands the bytes on unconverted, the core repairs them itself.
  raw_label <- score_cases(12, list(values = 3, labels = "m\xe4nnlich"), "16-34", NULL, 95, NULL,
                           NULL, list(NULL, NULL, NULL), NULL)
  expect_identical(raw_label$gender, "m\ufffdnnlich")
})

test_that("the private entry points refuse wrong lengths with an error, never a crash", {
  wrong <- list(
    function() score_cases(12, "f", "16-34", NULL, 95, NULL, NULL, NULL, NULL),
    function() score_cases(c(12, 13), "f", "16-34", NULL, 95, NULL, NULL, list(NULL, NULL, NULL), NULL),
    function() score_cases(12, list(values = c(1, 2), labels = "f"), NULL, NULL, c(95, 95), NULL,
                           NULL, list(NULL, NULL, NULL), NULL),
    function() case_report(numeric(), "f", "16-34", NULL, 95, FALSE, character(), NULL, NULL,
                           list(NULL, NULL, NULL), NULL))
  for (call in wrong) expect_error(call())
  expect_error(score_cases(c(12, 13), "f", "16-34", NULL, 95, NULL, NULL, list(NULL, NULL, NULL), NULL),
               "`raw_score` has length 2; it must have length 1")
})

test_that("a data frame with column names, its row names kept; codes split; a wrong level refused", {
  study <- data.frame(VOKS = c(12, 25, 30), Sex = c("w", "Mann", "w"), Age = c(41, 70, 20),
                      row.names = c("P7", "P3", "P9"))
  got <- suppressWarnings(voks_score(study, raw_score = "VOKS", gender = "Sex", age = "Age",
                                     female = "w,Frau", male = "Mann"))
  expect_identical(row.names(got), c("P7", "P3", "P9"))
  expect_identical(got$id, 1:3)  # the case's number where no id is given
  expect_identical(names(got)[1:3], c("id", "gender", "age_band"))
  expect_identical(got$gender, c("female", "male", "female"))
  expect_identical(sprintf("%.4f", got$pr[1:2]), c("56.9163", "99.4245"))  # quillon-batch --table
  expect_identical(got$error[3], "raw_score: 30 is outside the range 5 to 25")
  expect_error(voks_score(study, raw_score = "VOKS", gender = "Sexx", age = "Age"),
               "no column \"Sexx\"")
  # The batch tool's refusals of codes, worded by voks_score()'s own argument names.
  expect_error(voks_score(12, "f", "16-34", female = "w,"), "`female`: an empty code", fixed = TRUE)
  expect_error(voks_score(12, "f", "16-34", band_16_34 = 1, band_55 = c(3, 1)),
               "the code \"1\" is given for both `band_16_34` and `band_55`", fixed = TRUE)
  expect_error(voks_score(12, "f", "16-34", male = 2, na = list(gender = 2)),
               "the code \"2\" is given for both `male` and `na$gender`", fixed = TRUE)
  for (level in list(80, c(95, 80), "x"))
    expect_error(voks_score(12, "f", "16-34", level = level), "`level` must be 95 or 90")
  expect_error(voks_report(12, "f", "16-34", level = 80), "`level` must be 95 or 90")
})

test_that("missing codes of single fields, as quillon-batch's --na gender=9", {
  got <- suppressWarnings(voks_score(c(9, 9, 99), gender = c(9, 1, 1), age_band = "16-34",
                                     female = 1, na = list(gender = 9, raw_score = 99)))
  expect_identical(got$error, c("gender is missing", NA, "raw_score is missing"))
  expect_identical(got$score[2], 9L)  # 9 is a valid raw score: the gender's code alone
  expect_error(voks_score(12, 1, "16-34", female = 1, na = list(gender = 1)), "given for both")
})

# The hard cases every front end must answer alike (tests/cases/hard_cases_test.py says how the
# table reads): the same echo, reason and numbers as quillon-batch. "#" marks a number; a column
# of numbers alone is passed as numbers, any other as text. A raw score given as a number stays
# one here; it is compared in its shortest form.
test_that("every hard case is answered as quillon-batch answers it", {
  table <- read.csv(test_path("hard_cases.csv"), colClasses = "character", encoding = "UTF-8",
                    strip.white = FALSE, na.strings = character())
  column <- function(field) {
    x <- table[[field]]
    numbers <- startsWith(x, "#") | x == ""
    if (all(numbers) && any(x != "")) return(as.numeric(sub("^#", "", x)))
    sub("^#", "", x)
  }
  level <- ifelse(table$level == "", "95", sub("^#", "", table$level))
  got <- suppressWarnings(voks_score(column("raw_score"), column("gender"),
                                     age_band = column("age_band"), age = column("age"),
                                     level = as.numeric(level), female = "w,Frau", male = "Mann,2",
                                     band_16_34 = "1", band_35_54 = "2", band_55 = "3",
                                     na = c("999", "-99"), id = table$case))
  shown <- function(x) ifelse(is.na(x), "", as.character(x))
  expect_identical(got$id, table$case)
  expect_identical(shown(got$gender), table$out_gender)
  expect_identical(shown(got$age_band), table$out_age_band)
  expect_identical(shown(got$raw_score), table$out_raw_score)
  expect_identical(shown(got$score), table$out_score)
  expect_identical(shown(got$level), table$out_level)
  percent <- function(x) ifelse(is.na(x), "", sprintf("%.4f", x))
  expect_identical(percent(got$pr), table$out_pr)
  expect_identical(percent(got$pr_lower), table$out_pr_lower)
  expect_identical(percent(got$pr_upper), table$out_pr_upper)
  expect_identical(shown(got$count_below), table$out_count_below)
  expect_identical(shown(got$count_at), table$out_count_at)
  expect_identical(shown(got$cell_n), table$out_cell_n)
  expect_identical(shown(got$error), table$out_error)
})

test_that("a frame's automatic row names stay automatic, and a subset's are kept", {
  study <- data.frame(VOKS = c(12, 25, 13), Sex = c("f", "m", "f"), Age = c(41, 70, 30))
  got <- voks_score(study, raw_score = "VOKS", gender = "Sex", age = "Age")
  expect_true(.row_names_info(got) < 0L)  # automatic, as the frame's: no texts were made
  expect_identical(row.names(got), c("1", "2", "3"))
  got <- voks_score(study[c(3, 1), ], raw_score = "VOKS", gender = "Sex", age = "Age")
  expect_identical(row.names(got), c("3", "1"))
  expect_identical(got$pr[2], voks_score(12, "f", age = 41)$pr)
})

test_that("voks_case_sheet() gives the checked-in sheets byte for byte", {
  when <- as.POSIXct("2026-12-30 23:50", tz = "")
  cases <- list(
    list("female-35-54-17-95-notes.pdf", "female", "35-54", 17, 95, FALSE,
         c("Seen at the clinic; M\u00fcller, follow-up in 3 months", "N\u00e4chster Termin: M\u00e4rz")),
    list("male-16-34-12-90.pdf", "male", "16-34", 12, 90, FALSE, character()),
    list("male-55-25-95-summary.pdf", "male", "55+", 25, 95, TRUE, character()))
  for (c in cases) {
    expected <- readBin(test_path(c[[1]]), "raw", file.info(test_path(c[[1]]))$size)
    got <- voks_case_sheet(c[[4]], c[[2]], c[[3]], level = c[[5]], summary = c[[6]], notes = c[[7]],
                           computed_at = when, paper = "a4")
    expect_identical(got, expected, info = c[[1]])
  }
  file <- tempfile(fileext = ".pdf")
  expect_identical(voks_case_sheet(12, "male", "16-34", level = 90, computed_at = when, paper = "a4", file = file),
                   file)
  expect_identical(readBin(file, "raw", file.info(file)$size), readBin(test_path("male-16-34-12-90.pdf"), "raw", 1e6))
  expect_error(voks_case_sheet(12, "x", "16-34"), "gender")
  expect_error(voks_case_sheet(12, "male", "16-34", paper = "a5"), "paper")
})
