"""Percentile ranks with interval estimates for the Voksian Scale (VOKS), with Quillon's core.

The functions score raw scores on the Voksian Scale (5 to 25) against Quillon's six built-in
normative samples (N = 10,990) with the very C++ core of the Quillon program, its batch tool and
its R package, so that a study scored here gives the same digits as there.

    >>> import quillon
    >>> quillon.score([12, 25], ["f", "m"], age_band=["16-34", "55+"])      # doctest: +SKIP
    >>> quillon.table(95).head()                                             # doctest: +SKIP
    >>> print(quillon.report(12, "female", "16-34"))                         # doctest: +SKIP
"""
from __future__ import annotations

import numpy as np
import pandas as pd

from . import _core

__version__ = _core.__version__
__all__ = ["score", "table", "report", "case_sheet", "__version__"]

_COLUMNS = list(_core.SCORED_FIELDS)


# The study options Python has, from the one option table (its `argument` column): score()'s and
# report()'s keyword arguments are made from it.
_OPTIONS = {o["argument"]: o for o in _core.OPTIONS}
_SCORE_OPTIONS = [o for o in _core.OPTIONS if not o["reports_only"]]


def _default(option):
    """The option's default as Python gives it: a number where the table's is one, else None."""
    return int(option["default"]) if option["default"].isdigit() else None


def _option_text(value, name):
    if isinstance(value, (bool, np.bool_)):
        return "1" if value else "0"
    if value is None:
        raise ValueError(f"`{name}` is None; leave it out instead")
    return _code_text(value)


def _codes(options=None):
    """The run's options from score()'s and report()'s keyword arguments: the code lists code by
    code, the missing codes of single fields, and every other option of the table as its text."""
    def texts(values, name):
        if values is None:
            return []
        if isinstance(values, str):
            values = values.split(",")  # "w,Frau" is two codes, as quillon-batch's --female w,Frau
        elif isinstance(values, (int, float, np.generic)):
            values = [values]
        out = []
        for v in values:
            if v is None or (isinstance(v, float) and np.isnan(v)):
                raise ValueError(f"`{name}` holds a missing value; give the codes as texts or numbers")
            out.append(_code_text(v))
        return out

    lists, field_na, others = {}, {}, []
    for argument, value in (options or {}).items():
        option = _OPTIONS[argument]
        if argument == "level":
            continue  # a column of the cases, read by the run's reader
        if not option["code_list"]:
            if value is not None:
                others.append((option["name"], _option_text(value, argument)))
            continue
        # na: codes for every field, or {field: codes} for single fields, as --na FIELD=CODES.
        if option["name"] == "na" and isinstance(value, dict):
            field_na = {str(field): texts(codes, f"na[{field!r}]") for field, codes in value.items()}
            continue
        lists[option["name"]] = texts(value, argument)
    return _core.codes(lists, field_na, others)


def _take_options(function, options, allowed):
    """The keyword arguments of the table's options, each given or at its default; a name the
    table does not give the function is refused as Python refuses one."""
    for name in options:
        if name not in allowed:
            raise TypeError(f"{function}() got an unexpected keyword argument '{name}'")
    return {name: options.get(name, _default(_OPTIONS[name])) for name in allowed}


def _with_table_signature(function, fixed, allowed):
    """`function`'s signature as help() and inspect show it: its own parameters, then the table's
    options as keyword-only ones with their defaults."""
    import inspect
    keyword = [inspect.Parameter(name, inspect.Parameter.KEYWORD_ONLY, default=_default(_OPTIONS[name]))
               for name in allowed if name not in {p.name for p in fixed}]
    function.__signature__ = inspect.Signature(fixed + keyword)
    return function


def _check_level(level):
    """A level other than 95 or 90 is refused before any row is read, as table() refuses it."""
    if isinstance(level, (bool, np.bool_)) or level not in (95, 90):
        raise ValueError(f"level must be 95 or 90, not {level!r}")


def _code_text(v):
    """A code as text: 999 and 999.0 are "999", as the batch tool's files hold them."""
    if isinstance(v, (bool, np.bool_)):
        raise TypeError("a code may not be True or False")
    if isinstance(v, (int, np.integer)):
        return str(int(v))
    if isinstance(v, (float, np.floating)) and float(v).is_integer():
        return str(int(v))
    return str(v)


def _column(values, name):
    """The values of one argument as the core takes them: a float64 array for numbers, an object
    array otherwise (str, int, float, None, pandas NA), None when not given. A scalar becomes a
    one-value column."""
    if values is None:
        return None
    if isinstance(values, pd.DataFrame):
        raise TypeError(f"`{name}` is a data frame; give a column of it, or its name with the frame first")
    if isinstance(values, (str, bytes, int, float, np.generic)) or values is pd.NA:
        values = [values]
    if isinstance(values, pd.Series):
        if pd.api.types.is_bool_dtype(values.dtype):
            raise TypeError(f"`{name}` holds True/False values; give numbers or texts")
        if pd.api.types.is_numeric_dtype(values.dtype):
            return values.to_numpy(dtype=np.float64, na_value=np.nan)
        return values.to_numpy(dtype=object)
    array = values if isinstance(values, np.ndarray) else np.array(values, dtype=object)
    if array.ndim != 1:
        raise ValueError(f"`{name}` must be one-dimensional, not of shape {array.shape}")
    if array.dtype.kind == "b":
        raise TypeError(f"`{name}` holds True/False values; give numbers or texts")
    if array.dtype.kind in "iuf":
        return array.astype(np.float64)
    if array.dtype.kind == "S" or any(isinstance(v, bytes) for v in array[:1]):
        raise TypeError(f"`{name}` holds bytes; decode them to text first")
    return array.astype(object)


_POSITIONAL = ("raw_score", "gender", "age_band", "age", "level")


def score(*args, raw_score=None, gender=None, age_band=None, age=None, id=None, **options) -> pd.DataFrame:
    """Percentile ranks and interval estimates for cases, as ``quillon-batch`` scores them.

    ``score(raw_score, gender, age_band=None, age=None, level=95, ...)`` takes sequences, NumPy
    arrays or pandas Series of one length, or scalars, recycled as in NumPy broadcasting.
    ``score(df, raw_score="VOKS total", gender="Sex", age="Age")`` takes a data frame and the
    names of its columns (``level`` and ``id`` may name columns too).

    Each case is read by the batch tool's rules, in its order: the gender, then the age band
    (or the age in years where a case has no age band, or a missing one), then the level, then
    the raw score, which is truncated to a whole number.

    Gender: "f", "female", "m", "male" in any case, plus the codes in ``female`` and ``male``.
    Age band: "16-34", "35-54", "55+", also "16 - 34", with an en dash, "55 +", "55 and above",
    plus the codes in ``band_16_34``, ``band_35_54`` and ``band_55``. Age: years from 16 to 120.
    Raw score: a number from 5 to 25, or a text read as the worksheet reads it ("12,5" is 12.5).
    Missing: None, NaN, pandas NA, "", "NA", "N/A", "." and the codes in ``na`` (compared as
    text after trimming: 999 is "999"); ``na={"gender": [9], "raw_score": [99]}`` gives codes
    of single fields, as ``--na gender=9``. Codes come as a list, or as one text of
    comma-separated codes, split as quillon-batch splits ``--female w,Frau``.

    Returns a DataFrame with the batch tool's output columns, a row per case in input order:
    ``id, gender, age_band, raw_score, score, level, count_below, count_at, cell_n, pr,
    pr_lower, pr_upper, error`` (percentages; for a refused case the numbers are missing and
    ``error`` holds the batch tool's reason). ``id`` is the given ``id`` or the row's number.
    The rows keep the input's index (the data frame's, or the first Series'), so that
    ``d["pr"] = quillon.score(d, ...)["pr"]`` puts each rank on its own row.

    Raises ValueError for lengths that cannot broadcast (naming them), for a level other than
    95 or 90, and for codes with two meanings, TypeError for values that are neither numbers nor texts, KeyError for a column
    name the data frame does not have.
    """
    options = _take_options("score", options, [o["argument"] for o in _SCORE_OPTIONS])
    level = options["level"]
    if level is not None and not isinstance(level, (str, pd.Series, np.ndarray, list, tuple)):
        _check_level(level)
    given = {"raw_score": raw_score, "gender": gender, "age_band": age_band, "age": age,
             "level": level, "id": id}
    if args and isinstance(args[0], pd.DataFrame):
        if len(args) > 1:
            raise TypeError("with a data frame first, give the columns by name: raw_score=..., gender=...")
        frame = args[0]

        def column(what):
            name = given[what]
            if name is None or (what == "level" and not isinstance(name, str)):
                return name
            if not isinstance(name, str):
                raise TypeError(f"with a data frame first, `{what}` names a column")
            if name not in frame.columns:
                raise KeyError(f"the data frame has no column {name!r} (for `{what}`); its "
                               f"columns: {', '.join(map(str, frame.columns))}")
            return frame[name]

        given = {what: column(what) for what in given}
    else:
        if len(args) > len(_POSITIONAL):
            raise TypeError(f"score() takes at most {len(_POSITIONAL)} values by position")
        for what, value in zip(_POSITIONAL, args):
            if given[what] is not None and not (what == "level" and given[what] == 95):
                raise TypeError(f"score() got `{what}` twice")
            given[what] = value
    if given["raw_score"] is None or given["gender"] is None:
        raise TypeError("score() needs `raw_score` and `gender`")
    if given["age_band"] is None and given["age"] is None:
        raise TypeError("score() needs `age_band` or `age`")
    columns = {what: _column(given[what], what) for what in _POSITIONAL}
    ids = _column(given["id"], "id")
    lengths = {k: len(v) for k, v in columns.items() if v is not None}
    if ids is not None:
        lengths["id"] = len(ids)
    # NumPy's rule: one value stands for every row, none included (an empty frame has no rows).
    n = max(lengths.values())
    if 0 in lengths.values() and set(lengths.values()) <= {0, 1}:
        n = 0
    bad = {k: m for k, m in lengths.items() if m not in (1, n) or (m == 0 and n > 0)}
    if n > 0 and any(m == 0 for m in lengths.values()):
        bad.update({k: m for k, m in lengths.items() if m == 0})
    if bad:
        raise ValueError(f"lengths that cannot broadcast to {n}: " +
                         ", ".join(f"`{k}` has length {m}" for k, m in bad.items()))
    codes = _codes(options)
    # The rows keep their labels, as pandas' own functions do: the data frame's index, or the
    # first Series' among the values; a fresh RangeIndex only for lists and arrays.
    if args and isinstance(args[0], pd.DataFrame):
        index = args[0].index
    else:
        index = next((v.index for what in _POSITIONAL + ("id",)
                      if isinstance(v := given[what], pd.Series) and len(v) == n), None)
    core = _core.score_cases(n, columns["raw_score"], columns["gender"], columns["age_band"],
                             columns["age"], columns["level"], codes, pd.NA)
    return _frame(n, core, {what: _as_given(given[what]) for what in _POSITIONAL},
                  _as_given(given["id"]), index)


def _as_given(values):
    """The values as the caller gave them, one a row, for the columns that echo the input."""
    if values is None:
        return None
    if isinstance(values, pd.Series):
        return values.to_numpy()
    if isinstance(values, np.ndarray):
        return values
    if isinstance(values, (str, bytes, int, float, np.generic)) or values is pd.NA:
        values = [values]
    array = np.empty(len(values), dtype=object)
    array[:] = list(values)
    return array


def _frame(n, core, columns, ids, index=None):
    def echo(column):
        """The input as given, one value a row: a copy, never a view of the caller's data."""
        if column is None:
            return np.full(n, None, dtype=object)
        return np.repeat(column, n) if len(column) == 1 and n != 1 else np.array(column, copy=True)

    refused = core["refused"]
    # The raw score as given, numbers as numbers; a text as the core echoes it (without the blanks
    # around it that reading skips).
    raw = echo(columns["raw_score"])
    if raw.dtype == object:
        texts = ~pd.isna(core["raw_score_echo"])
        if texts.any():
            raw[texts] = core["raw_score_echo"][texts]

    def named(codes, names, echoes):
        # Read rows get the vocabulary's name; the others the core's echo of what was read.
        if (codes >= 0).all():
            return pd.Categorical.from_codes(codes, categories=list(names))
        out = echoes
        read = codes >= 0
        out[read] = np.array(names, dtype=object)[codes[read]]
        return out

    def whole(name, missing):
        return pd.arrays.IntegerArray(core[name], np.asarray(missing, dtype=bool))

    return pd.DataFrame({
        "id": np.arange(1, n + 1) if ids is None else echo(ids),
        "gender": named(core["gender_code"], _core.GENDERS, core["gender_echo"]),
        "age_band": named(core["age_band_code"], _core.AGE_BANDS, core["age_band_echo"]),
        "raw_score": raw,
        "score": whole("score", refused),
        "level": whole("level", core["level"] == 0),
        "count_below": whole("count_below", refused),
        "count_at": whole("count_at", refused),
        "cell_n": whole("cell_n", refused),
        "pr": core["pr"],
        "pr_lower": core["pr_lower"],
        "pr_upper": core["pr_upper"],
        "error": core["error"],
    }, index=index, copy=False)  # in _COLUMNS' order (naming the columns would make pandas copy each through
    # objects); copy=False, for a dict of arrays is otherwise copied whole, column by column


def table(level=None) -> pd.DataFrame:
    """The whole norm table, as ``quillon-batch --table`` writes it: every cell, raw score 5 to 25
    and level (252 rows; 126 with ``level`` 95 or 90), with the columns ``gender, age_band,
    score, level, count_below, count_at, cell_n, pr, pr_lower, pr_upper`` (percentages, at full
    precision)."""
    if level is not None and level not in (95, 90):
        raise ValueError("level must be 95, 90 or None")
    return pd.DataFrame(_core.norm_table(None if level is None else int(level)))


def report(raw_score, gender, age_band=None, level=95, summary=False, notes=None, *, age=None,
           **options) -> str:
    """The report of one case exactly as the Quillon results window holds it as its first
    report: the lines joined with CR LF, each line ended by one. The case is read as ``score``
    reads it (``age`` in years stands in for ``age_band``). ``notes`` is a text (its lines) or a
    list of lines. Raises ValueError with the batch tool's reason for a case it refuses."""
    return _one_case("report", raw_score, gender, age_band, level, summary, notes, age, options, None)


def case_sheet(raw_score, gender, age_band=None, level=95, summary=False, notes=None, *, age=None,
               computed_at=None, paper=None, file=None, **options):
    """The case sheet of one case: a one-page PDF with the program's name and version, the time
    of the computation, the notes, the report (as ``report`` gives it) and the chart; the same
    bytes as the Quillon windows, the page and quillon-batch make for the same case and time.
    ``computed_at`` is a ``datetime`` (default: now, local time), ``paper`` "a4" or "letter"
    (default: letter where the locale's country uses it). Returns the bytes, or with ``file``
    writes them there whole (a failed write leaves an earlier file as it was) and returns None.
    Raises ValueError for a case the batch tool refuses, or a note holding a character no font
    on this system can show."""
    import datetime
    import os
    when = computed_at if computed_at is not None else datetime.datetime.now()
    if not isinstance(when, datetime.datetime):
        raise TypeError("`computed_at` must be a datetime.datetime")
    if paper is None:
        locale_name = next((os.environ[v] for v in ("LC_ALL", "LC_PAPER", "LANG") if os.environ.get(v)), "")
        paper_code = _core.paper_for_locale(locale_name)
    elif isinstance(paper, str) and paper.lower() in ("a4", "letter"):
        paper_code = 0 if paper.lower() == "a4" else 1
    else:
        raise ValueError('`paper` must be "a4" or "letter"')
    sheet = [paper_code, when.year, when.month, when.day, when.hour, when.minute]
    data = _one_case("case_sheet", raw_score, gender, age_band, level, summary, notes, age, options, sheet)
    if file is None:
        return data
    _write_whole(os.fspath(file), data)
    return None


def _write_whole(path, data):
    """Writes `data` to `path` through a scratch file beside it, renamed over it at the end."""
    import os
    import tempfile
    folder = os.path.dirname(os.path.abspath(path))
    fd, scratch = tempfile.mkstemp(prefix=".quillon-", dir=folder)
    try:
        with os.fdopen(fd, "wb") as out:
            out.write(data)
            out.flush()
            os.fsync(out.fileno())
        if os.path.exists(path):
            os.chmod(scratch, os.stat(path).st_mode & 0o7777)
        else:
            umask = os.umask(0)
            os.umask(umask)
            os.chmod(scratch, 0o666 & ~umask)
        os.replace(scratch, path)
    except BaseException:
        try:
            os.unlink(scratch)
        except OSError:
            pass
        raise


def _one_case(function, raw_score, gender, age_band, level, summary, notes, age, options, sheet):
    if age_band is None and age is None:
        raise TypeError(f"{function}() needs `age_band` or `age`")
    if notes is None:
        lines = []
    elif isinstance(notes, str):
        lines = notes.splitlines()
    else:
        lines = [str(line) for line in notes]
    for name, value in (("raw_score", raw_score), ("gender", gender), ("age_band", age_band),
                        ("age", age), ("level", level)):
        if value is not None and not isinstance(value, (str, int, float, np.generic)):
            raise TypeError(f"`{name}` must be one number or text")
        if isinstance(value, (bool, np.bool_)):
            raise TypeError(f"`{name}` may not be True or False")
    _check_level(level)
    options = _take_options(function, options, [a for a in _OPTIONS if a not in ("level", "summary")])
    codes = _codes(options)

    def one(value):
        if value is None:
            return None
        column = np.empty(1, dtype=object)
        column[0] = value
        return column

    return _core.report(one(raw_score), one(gender), one(age_band), one(age), one(level),
                        bool(summary), lines, codes, pd.NA, sheet)


def _signatures():
    import inspect
    P = inspect.Parameter
    score_fixed = [P("args", P.VAR_POSITIONAL)] + [P(n, P.KEYWORD_ONLY, default=None) for n in
                                                    ("raw_score", "gender", "age_band", "age", "id")]
    _with_table_signature(score, score_fixed, [o["argument"] for o in _SCORE_OPTIONS])
    report_fixed = [P("raw_score", P.POSITIONAL_OR_KEYWORD), P("gender", P.POSITIONAL_OR_KEYWORD),
                    P("age_band", P.POSITIONAL_OR_KEYWORD, default=None),
                    P("level", P.POSITIONAL_OR_KEYWORD, default=95),
                    P("summary", P.POSITIONAL_OR_KEYWORD, default=False),
                    P("notes", P.POSITIONAL_OR_KEYWORD, default=None), P("age", P.KEYWORD_ONLY, default=None)]
    _with_table_signature(report, report_fixed, list(_OPTIONS))
    sheet_fixed = report_fixed + [P(n, P.KEYWORD_ONLY, default=None) for n in ("computed_at", "paper", "file")]
    _with_table_signature(case_sheet, sheet_fixed, list(_OPTIONS))


_signatures()
