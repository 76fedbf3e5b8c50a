#!/usr/bin/env python3
"""Writes a bar file of one-minute bars, the same bytes for the same
arguments: Date,Open,High,Low,Close,Volume with a random walk of prices
(two decimals) over the 390 minutes of each weekday from 09:30.

    python3 scripts/make_bars.py BARS OUT.csv [--seed N] [--same-days]

5,000,000 bars make about 290 MB. With --same-days every weekday repeats the
first day's minutes under its own date, about thirty times faster (14,000,000
bars in a few seconds): for tests that need a large file more than varied
prices."""
import argparse
import datetime
import random


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bars", type=int)
    parser.add_argument("out")
    parser.add_argument("--seed", type=int, default=20)
    parser.add_argument("--same-days", action="store_true")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    price = 1000.0
    day = datetime.date(1975, 1, 2)
    written = 0
    first_day = None  # with --same-days: the first day's lines after their date
    with open(args.out, "w", newline="\n") as f:
        f.write("Date,Open,High,Low,Close,Volume\n")
        while written < args.bars:
            if day.weekday() < 5:
                stamp = day.isoformat()
                count = min(390, args.bars - written)
                if first_day is None or count < 390:
                    lines = []
                    for minute in range(count):
                        t = 570 + minute
                        open_ = price
                        close = max(1.0, open_ + rng.gauss(0.0, 0.8))
                        high = max(open_, close) + rng.random() * 0.5
                        low = min(open_, close) - rng.random() * 0.5
                        price = close
                        lines.append(f" {t // 60:02d}:{t % 60:02d},{open_:.2f},{high:.2f},{low:.2f},"
                                     f"{close:.2f},{rng.randrange(100, 1000000)}\n")
                    if args.same_days and count == 390:
                        first_day = lines
                else:
                    lines = first_day
                f.write(stamp + stamp.join(lines))
                written += len(lines)
            day += datetime.timedelta(days=1)


if __name__ == "__main__":
    main()
