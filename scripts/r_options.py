"""Makes the R functions' argument lists from the option table: fills the placeholders of the R
package's source (r/R/quillon.R) in the staged copy scripts/build-r.sh builds from.

  @SCORE_OPTIONS@   voks_score()'s arguments for the table's options ("level = 95, female = NULL")
  @REPORT_OPTIONS@  voks_report()'s, but for the level and the summary it names itself
  @OTHER_OPTIONS@   the options beside the codes and the level, argument = option name, which the
                    functions hand to the run as they are
  #' @TABLE_PARAMS@ an @param line for each such argument the file does not document itself

Usage: r_options.py OPTION_TABLE_TSV R_FILE   (the file is rewritten in place)
"""
import re
import sys

KEYS = ["name", "letter", "kind", "value_name", "allowed", "default", "argument", "field", "help", "role"]


def main():
    table, path = sys.argv[1], sys.argv[2]
    with open(table, encoding="utf-8") as f:
        options = [dict(zip(KEYS, line.rstrip("\n").split("\t"))) for line in f if line.strip()]
    options = [o for o in options if o["argument"]]
    if not options:
        sys.exit(f"r_options.py: {table} names no option with an R argument")
    text = open(path, encoding="utf-8").read()

    def formal(o):
        return f'{o["argument"]} = {o["default"] if o["default"].isdigit() else "NULL"}'

    score = [o for o in options if o["role"] != "reports"]
    report = [o for o in score if o["argument"] != "level"]
    other = [o for o in score if o["role"] != "codes" and o["argument"] != "level"]
    documented = set()
    for names in re.findall(r"^#' @param ([\w,]+)", text, re.M):
        documented |= set(names.split(","))
    params = "\n".join(f"#' @param {o['argument']} {o['help'][0].upper()}{o['help'][1:]}."
                       for o in score if o["argument"] not in documented)
    text = text.replace("@SCORE_OPTIONS@", ", ".join(formal(o) for o in score))
    text = text.replace("@REPORT_OPTIONS@", ", ".join(formal(o) for o in report))
    text = text.replace("@OTHER_OPTIONS@",
                        "c(" + ", ".join(f'{o["argument"]} = "{o["name"]}"' for o in other) + ")")
    text = text.replace("#' @TABLE_PARAMS@\n", params + "\n" if params else "")
    if "@SCORE_OPTIONS@" in text or re.search(r"@[A-Z_]+_OPTIONS@", text):
        sys.exit(f"r_options.py: {path} keeps a placeholder")
    open(path, "w", encoding="utf-8").write(text)


if __name__ == "__main__":
    main()
