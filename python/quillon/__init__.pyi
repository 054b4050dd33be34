import datetime
import os
from typing import Iterable, Optional, Sequence, Union, overload

import numpy as np
import pandas as pd

__version__: str

Value = Union[str, int, float, None]
Values = Union[Value, Sequence[Value], np.ndarray, pd.Series]
Codes = Union[None, str, int, float, Iterable[Union[str, int, float]]]

@overload
def score(
    data: pd.DataFrame,
    *,
    raw_score: str,
    gender: str,
    age_band: Optional[str] = ...,
    age: Optional[str] = ...,
    level: Union[int, str] = ...,
    id: Optional[str] = ...,
    female: Codes = ...,
    male: Codes = ...,
    band_16_34: Codes = ...,
    band_35_54: Codes = ...,
    band_55: Codes = ...,
    na: Codes = ...,
) -> pd.DataFrame:
    """Scores the cases of a data frame whose columns the other arguments name."""

@overload
def score(
    raw_score: Values,
    gender: Values,
    age_band: Values = ...,
    age: Values = ...,
    level: Values = ...,
    *,
    id: Values = ...,
    female: Codes = ...,
    male: Codes = ...,
    band_16_34: Codes = ...,
    band_35_54: Codes = ...,
    band_55: Codes = ...,
    na: Codes = ...,
) -> pd.DataFrame:
    """Percentile ranks and interval estimates for cases, as quillon-batch scores them."""

def table(level: Optional[int] = ...) -> pd.DataFrame:
    """The whole norm table, as quillon-batch --table writes it (252 rows; 126 with a level)."""

def report(
    raw_score: Union[str, int, float],
    gender: Union[str, int, float],
    age_band: Union[str, int, float, None] = ...,
    level: Union[int, float, str] = ...,
    summary: bool = ...,
    notes: Union[None, str, Sequence[str]] = ...,
    *,
    age: Union[str, int, float, None] = ...,
    female: Codes = ...,
    male: Codes = ...,
    band_16_34: Codes = ...,
    band_35_54: Codes = ...,
    band_55: Codes = ...,
    na: Codes = ...,
) -> str:
    """The report of one case exactly as the results window holds it (CR LF line ends)."""

def case_sheet(
    raw_score: Union[str, int, float],
    gender: Union[str, int, float],
    age_band: Union[str, int, float, None] = ...,
    level: Union[int, float, str] = ...,
    summary: bool = ...,
    notes: Union[None, str, Sequence[str]] = ...,
    *,
    age: Union[str, int, float, None] = ...,
    computed_at: Optional[datetime.datetime] = ...,
    paper: Optional[str] = ...,
    file: Union[None, str, os.PathLike] = ...,
    female: Codes = ...,
    male: Codes = ...,
    band_16_34: Codes = ...,
    band_35_54: Codes = ...,
    band_55: Codes = ...,
    na: Codes = ...,
) -> Optional[bytes]:
    """One case's sheet: a one-page PDF (its bytes, or written to `file`)."""
