"""What mypy must flag: the types of rarere are known, not Any."""

import numpy as np

import rarere

count: str = rarere.ma_close_lookback(3)
average: int = rarere.ma_close(np.zeros(4, dtype=np.float32), 2)
rarere.ma_close(np.zeros(4, dtype=np.float32), 2, skip_missing="no")
