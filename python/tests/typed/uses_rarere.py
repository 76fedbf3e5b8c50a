"""A small typed program over rarere: mypy --strict passes on it."""

from typing import Dict, List, Tuple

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


Book = Tuple[npt.NDArray[np.float32], npt.NDArray[np.float32], npt.NDArray[np.float32]]


def last_stops(books: Dict[str, Book]) -> Dict[str, float]:
    lines = rarere.engine_many(books)
    aapl: npt.NDArray[np.float32] = lines["AAPL"]["UPP"]
    return {name: float(series["UPP"][-1]) for name, series in lines.items()} | {"first": float(aapl[0])}


def regimes(books: List[Book]) -> List[npt.NDArray[np.float32]]:
    return [lines["P1"] for lines in rarere.engine_many(books, jobs=2)]


def stream(close: float) -> float:
    e = rarere.Engine()
    bar: rarere.Bar = e.add(close, close, close)
    return bar.UPP + float(e.series("UDD")[-1])


version: str = rarere.__version__
names: tuple[str, ...] = rarere.ENGINE_SERIES
