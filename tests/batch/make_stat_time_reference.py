#!/usr/bin/env python3
"""Writes stat_time_reference.tsv: values on each package's clock and the ISO 8601 text they stand
for, computed with Python's datetime (proleptic Gregorian, as all three packages count), apart
from the code under test. Stata's %tC counts the leap seconds since 1972 (the table below, from
IERS bulletin C).

Usage: tests/batch/make_stat_time_reference.py > tests/batch/stat_time_reference.tsv
"""
import datetime as dt
import random

EPOCH_1960 = dt.datetime(1960, 1, 1)
EPOCH_SPSS = dt.datetime(1582, 10, 14)
LEAPS = [dt.datetime(*d) for d in [
    (1972, 7, 1), (1973, 1, 1), (1974, 1, 1), (1975, 1, 1), (1976, 1, 1), (1977, 1, 1), (1978, 1, 1),
    (1979, 1, 1), (1980, 1, 1), (1981, 7, 1), (1982, 7, 1), (1983, 7, 1), (1985, 7, 1), (1988, 1, 1),
    (1990, 1, 1), (1991, 1, 1), (1992, 7, 1), (1993, 7, 1), (1994, 7, 1), (1996, 1, 1), (1997, 7, 1),
    (1999, 1, 1), (2006, 1, 1), (2009, 1, 1), (2012, 7, 1), (2015, 7, 1), (2017, 1, 1)]]


def iso(moment, with_time, micro_digits=0):
    text = "%04d-%02d-%02d" % (moment.year, moment.month, moment.day)
    if with_time:
        text += " %02d:%02d:%02d" % (moment.hour, moment.minute, moment.second)
        if moment.microsecond:
            text += (".%06d" % moment.microsecond)[:1 + micro_digits].rstrip("0")
    return text


def seconds(moment, epoch):
    delta = moment - epoch
    return delta.days * 86400 + delta.seconds + delta.microseconds / 1e6


random.seed(20261217)
rows = []
moments = [dt.datetime(1582, 10, 15), dt.datetime(1899, 12, 31, 23, 59, 59), dt.datetime(1900, 3, 1),
           dt.datetime(1959, 12, 31, 12), dt.datetime(1960, 1, 1), dt.datetime(2000, 2, 29, 23, 59, 59),
           dt.datetime(2024, 1, 2, 3, 4, 5), dt.datetime(9999, 12, 31, 23, 59, 59), dt.datetime(1, 1, 1)]
moments += [dt.datetime(1, 1, 1) + dt.timedelta(seconds=random.randrange(0, 315_000_000_000)) for _ in range(40)]
for m in moments:
    rows.append(("spss-date", "%.17g" % seconds(dt.datetime(m.year, m.month, m.day), EPOCH_SPSS), iso(m, False)))
    rows.append(("spss-datetime", "%.17g" % seconds(m, EPOCH_SPSS), iso(m, True)))
    rows.append(("stata-days", str((m.date() - EPOCH_1960.date()).days), iso(m, False)))
    rows.append(("stata-ms", "%d" % (seconds(m, EPOCH_1960) * 1000), iso(m, True)))
    rows.append(("sas-days", str((m.date() - EPOCH_1960.date()).days), iso(m, False)))
    rows.append(("sas-seconds", "%d" % seconds(m, EPOCH_1960), iso(m, True)))
    if m.year >= 1972:
        leaps = sum(1 for leap in LEAPS if leap <= m)
        rows.append(("stata-leap-ms", "%d" % ((seconds(m, EPOCH_1960) + leaps) * 1000), iso(m, True)))
# Fractions of a second: Stata to the millisecond, SAS and SPSS as far as their doubles tell.
for ms in [1, 250, 999]:
    m = dt.datetime(2024, 1, 2, 3, 4, 5, ms * 1000)
    rows.append(("stata-ms", "%d" % round(seconds(m, EPOCH_1960) * 1000), iso(m, True, 3)))
    rows.append(("sas-seconds", "%.17g" % seconds(m, EPOCH_1960), iso(m, True, 3)))
# Durations and times of day.
for s, text in [(0, "00:00:00"), (11045, "03:04:05"), (97200, "27:00:00"), (-5, "-00:00:05"),
                (43200.25, "12:00:00.25"), (359999, "99:59:59"), (360000, "100:00:00")]:
    rows.append(("spss-time", repr(float(s)), text))
    rows.append(("sas-time", repr(float(s)), text))
# Stata's periods: the year and month, or the period's first day.
for n in [-1, 0, 1, 722, 2399]:
    y, mo = 1960 + n // 12, n % 12 + 1
    rows.append(("stata-months", str(n), "%04d-%02d" % (y, mo)))
for n in [-1, 0, 241]:
    rows.append(("stata-quarters", str(n), dt.date(1960 + n // 4, (n % 4) * 3 + 1, 1).isoformat()))
    rows.append(("stata-halves", str(n), dt.date(1960 + n // 2, (n % 2) * 6 + 1, 1).isoformat()))
for n in [-1, 0, 51, 52, 248]:
    rows.append(("stata-weeks", str(n), (dt.date(1960 + n // 52, 1, 1) + dt.timedelta(days=7 * (n % 52))).isoformat()))
for n in [1, 1999, 2020]:
    rows.append(("stata-years", str(n), "%04d" % n))
print("clock\tvalue\tiso")
for row in rows:
    print("\t".join(row))
