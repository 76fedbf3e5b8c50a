#!/usr/bin/env python3
"""Writes a bar file of one-minute bars, the same bytes for the same
arguments: Date,Open,High,Low,Close,Volume with a random walk of prices
(two decimals) over the 390 minutes of each weekday from 09:30.

    python3 scripts/make_bars.py BARS OUT.csv [--seed N]

5,000,000 bars make about 290 MB."""
import argparse
import datetime
import random


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bars", type=int)
    parser.add_argument("out")
    parser.add_argument("--seed", type=int, default=20)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    price = 1000.0
    day = datetime.date(1975, 1, 2)
    written = 0
    with open(args.out, "w", newline="\n") as f:
        f.write("Date,Open,High,Low,Close,Volume\n")
        while written < args.bars:
            if day.weekday() < 5:
                stamp = day.isoformat()
                lines = []
                for minute in range(min(390, args.bars - written)):
                    t = 570 + minute
                    open_ = price
                    close = max(1.0, open_ + rng.gauss(0.0, 0.8))
                    high = max(open_, close) + rng.random() * 0.5
                    low = min(open_, close) - rng.random() * 0.5
                    price = close
                    lines.append(f"{stamp} {t // 60:02d}:{t % 60:02d},{open_:.2f},{high:.2f},{low:.2f},"
                                 f"{close:.2f},{rng.randrange(100, 1000000)}\n")
                f.write("".join(lines))
                written += len(lines)
            day += datetime.timedelta(days=1)


if __name__ == "__main__":
    main()
