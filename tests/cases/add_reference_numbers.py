"""Fills the hard-case table's expected numbers (out_count_below, out_count_at, out_cell_n,
out_pr_lower, out_pr_upper) from the independent reference table (tests/reference/
interval_table.csv, made by make_interval_table.py), for every scored case: the cell its
expected gender and age band name, its expected score and level. The bounds are percentages to
four decimals, rounded half away from zero as the batch tool writes them. Run it after a case is
added or changed:  python3 tests/cases/add_reference_numbers.py
"""
import csv
import os
from decimal import ROUND_HALF_UP, Decimal

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "hard_cases.csv")
REFERENCE = os.path.join(HERE, "..", "reference", "interval_table.csv")
NUMBERS = ["out_count_below", "out_count_at", "out_cell_n", "out_pr_lower", "out_pr_upper"]


def percent(proportion):
    return str((Decimal(proportion) * 100).quantize(Decimal("0.0001"), rounding=ROUND_HALF_UP))


def main():
    with open(REFERENCE, newline="", encoding="utf-8") as f:
        reference = {(r["gender"], r["age_band"], r["score"], r["level"]): r for r in csv.DictReader(f)}
    with open(TABLE, newline="", encoding="utf-8") as f:
        reader = csv.DictReader(f)
        fields = [name for name in reader.fieldnames if name not in NUMBERS]
        rows = list(reader)
    for row in rows:
        scored = row["out_score"] != ""
        r = reference[(row["out_gender"], row["out_age_band"], row["out_score"], row["out_level"])] if scored else None
        row["out_count_below"] = r["count_below"] if r else ""
        row["out_count_at"] = r["count_at"] if r else ""
        row["out_cell_n"] = r["cell_n"] if r else ""
        row["out_pr_lower"] = percent(r["lower"]) if r else ""
        row["out_pr_upper"] = percent(r["upper"]) if r else ""
        if r:
            assert str(Decimal(r["pr"]).quantize(Decimal("0.0001"), rounding=ROUND_HALF_UP)) == row["out_pr"], row
    at = fields.index("out_pr") + 1
    with open(TABLE, "w", newline="", encoding="utf-8") as f:
        w = csv.DictWriter(f, fieldnames=fields[:at] + NUMBERS[3:] + fields[at:at] + NUMBERS[:3] + fields[at:],
                           lineterminator="\n")
        w.writeheader()
        w.writerows(rows)


if __name__ == "__main__":
    main()
