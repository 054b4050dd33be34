# Each data file named on the command line as haven reads it, as one JSON line: its variables'
# names, classes, values as text (dates ISO 8601, numbers to 15 digits, missing as null) and
# display formats and value labels (value as text -> label), or
# the reason haven cannot read it.
suppressMessages(library(haven))
read_any <- function(f) {
  if (grepl("\\.dta$", f)) read_dta(f)
  else if (grepl("\\.(sav|zsav)$", f)) read_sav(f, user_na = TRUE)
  else if (grepl("\\.por$", f)) read_por(f, user_na = TRUE)
  else if (grepl("\\.xpt$", f)) read_xpt(f)
  else read_sas(f)
}
as_text <- function(v) {
  v <- zap_missing(zap_labels(v))
  if (inherits(v, "Date")) return(format(v, "%Y-%m-%d"))
  if (inherits(v, "POSIXct")) return(format(v, "%Y-%m-%d %H:%M:%OS3", tz = "UTC"))
  if (inherits(v, "hms") || inherits(v, "difftime")) return(sprintf("%.6f", as.numeric(v, units = "secs")))
  if (is.numeric(v)) return(ifelse(is.na(v), NA, sprintf("%.15g", v)))
  as.character(v)
}
kind <- function(v) {
  v <- zap_labels(v)
  if (inherits(v, "Date")) "date" else if (inherits(v, "POSIXct")) "datetime"
  else if (inherits(v, "hms") || inherits(v, "difftime")) "time"
  else if (is.numeric(v)) "number" else "text"
}
for (f in commandArgs(TRUE)) {
  x <- tryCatch(read_any(f), error = function(e) conditionMessage(e))
  out <- if (is.character(x)) list(file = f, error = x) else
    list(file = f, variables = lapply(names(x), function(n) {
      labels <- attr(x[[n]], "labels")
      format <- c(attr(x[[n]], "format.spss"), attr(x[[n]], "format.stata"), attr(x[[n]], "format.sas"), "")[1]
      list(name = n, kind = kind(x[[n]]), format = format, values = I(as_text(x[[n]])),
           labels = if (is.null(labels)) NULL else setNames(as.list(names(labels)), as_text(unname(labels))))
    }))
  cat(jsonlite::toJSON(out, auto_unbox = TRUE, null = "null", na = "null", digits = NA), "\n", sep = "")
}
