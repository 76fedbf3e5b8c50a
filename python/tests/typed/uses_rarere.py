"""A small typed program over rarere: mypy --strict passes on it."""

from typing import Dict

import numpy as np
import numpy.typing as npt

import rarere


def regime(close: npt.NDArray[np.float32]) -> npt.NDArray[np.float32]:
    lines: Dict[str, npt.NDArray[np.float32]] = rarere.engine(close, close, close)
    return lines["P1"]


def smoothed(close: npt.NDArray[np.float32], n: int) -> npt.NDArray[np.float32]:
    first: int = rarere.ma_close_lookback(n) + rarere.ENGINE_FIRST_VALID["HS"]
    average = rarere.ma_close(close, n)
    return rarere.forecast(average, 3, start=first)


version: str = rarere.__version__
names: tuple[str, ...] = rarere.ENGINE_SERIES
