#!/usr/bin/env python3
"""Writes the seed corpus of the export fuzzer: a few call sequences that
reach every export, in the byte layout that host_call.h and
export_fuzzer.cpp decode. Usage: make_seeds.py [directory] (default: the
corpus folder next to this script). Other files in the corpus are inputs the
fuzzer found, kept as they are. make_seeds.py --check compares the committed
seeds with these instead (a test)."""
import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
EXPORT_TABLE = os.path.join(HERE, "..", "src", "host", "exports_table.h")


def read_export_table(path=EXPORT_TABLE):
    """The rows of RARERE_EXPORT_TABLE, in order: X(name, kind) and
    A(name, series, firstValid), as (name, is_accessor)."""
    rows = []
    with open(path) as f:
        for text in f:
            m = re.match(r"^ +([XA])\(([A-Z0-9_]+),", text)
            if m:
                rows.append((m.group(2), m.group(1) == "A"))
    return rows


# Operations, in the fuzzer's order: the exports as the table lists them,
# then an engine pass whose store growth fails.
TABLE = read_export_table()
OPS = [name for name, _ in TABLE] + ["FAILING_PASS"]
ACCESSORS = [name for name, accessor in TABLE if accessor]

# Indexes into the fuzzer's table of special floats.
SPECIAL = {"+0": 0, "-0": 1, "1": 2, "-1": 3, "0.5": 4, "2": 5, "3": 6, "3.9": 7, "-3.9": 8,
           "nan": 9, "-nan": 10, "snan": 11, "nan-payload": 12, "inf": 13, "-inf": 14,
           "max": 15, "-max": 16, "min-normal": 17, "denormal": 18, "max-denormal": 19,
           "-denormal": 20, "1e30": 21, "-1e30": 22, "1e-30": 23, "2147483520": 24,
           "2^31": 25, "-2^31": 26, "-2147483520": 27, "4294967808": 28, "1e10": 29,
           "2^24": 30, "0.99999994": 31, "1.0000001": 32, "100": 33}


def u8(v): return struct.pack("<B", v & 0xff)
def i8(v): return struct.pack("<b", v)
def u16(v): return struct.pack("<H", v)
def u32(v): return struct.pack("<I", v & 0xffffffff)


# Floats: a mode byte and its data.
def special(name): return u8(1) + u8(SPECIAL[name])
def small(whole, frac256=0): return u8(2) + i8(whole) + u8(frac256)
def near_count(delta): return u8(3) + i8(delta)
def raw(value): return u8(0) + struct.pack("<f", value)


# Bar counts.
def count(n):
    if -5 <= n <= 250:
        return u8(0) + u8(n + 5)
    return u8(3) + u16(n + 5)
COMPUTED = u8(4)  # the store's computedCount, as the accessors want it


# Series: mode, seed, mode data, injections of (index, channel, float).
def walk(seed=1, scale="100", injections=()):
    return u8(0) + u32(seed) + special(scale) + inject(injections)
def constant(value, injections=()):
    return u8(1) + u32(0) + value + inject(injections)
def line(slope, offset): return u8(2) + u32(0) + slope + offset + inject(())
def special_mix(seed): return u8(3) + u32(seed) + inject(())
def inject(injections):
    out = u8(len(injections))
    for index, channel, value in injections:
        out += u16(index) + u8(channel) + value
    return out


# arg1Start.
def start(value):
    return u8(0) if value == -1 else u8(11) + struct.pack("<i", value)


def call(n, bars=None, arg1=None, arg1_series=None, arg1_start=-1, arg2=None, arg3=None, guarded=True):
    out = (n if isinstance(n, bytes) else count(n)) + (bars if bars is not None else walk())
    if arg1 is None and arg1_series is None:
        out += u8(0) + start(arg1_start)
    elif arg1_series is not None:
        out += u8(1 if arg1_start >= 0 else 2) + start(arg1_start) + arg1_series
    else:
        out += u8(1) + start(arg1_start) + arg1
    for number in (arg2, arg3):
        out += u8(0) if number is None else u8(1) + number
    return out + u8(1 if guarded else 0)


def op(name, *args, extra=None, **kwargs):
    out = u8(OPS.index(name))
    if name in ("FORZQ2", "FAILING_PASS"):  # flags of a pass, or the array whose allocation fails
        out += u8(extra or 0)
    return out + call(*args, **kwargs)


def deliver_all():
    return b"".join(op(name, COMPUTED, guarded=(k % 2 == 0)) for k, name in enumerate(ACCESSORS))


SEEDS = {
    "close-average": op("MYMACLOSE", 40, arg1=small(3)) + op("MYMACLOSE", 8, arg1=small(3, 230)),
    "close-companion": op("MYMACLOSE_CALC_PREV", 20, arg1=special("3.9"))
                       + op("MYMACLOSE_CALC_PREV", 20, arg1=small(5), arg1_start=0),
    "var-average": op("MYMAVAR", 30, arg1_series=walk(2), arg1_start=4, arg2=small(3))
                   + op("MYMAVAR", 8, arg1_series=walk(3), arg1_start=6, arg2=small(3)),
    "var-companion": op("MYMAVAR_CALC_PREV", 10, arg2=small(5, 230)) + op("MYMAVAR_CALC_PREV", 10),
    "forecast-series": op("FORCAST", 50, arg1_series=line(special("2"), special("1")), arg1_start=0,
                          arg2=small(3)),
    "forecast-number": op("FORCAST", 12, arg1=special("3.9"), arg2=small(5)),
    "engine-and-accessors": op("FORZQ2", 300, extra=3) + deliver_all(),
    "engine-hostile-prices": op("FORZQ2", 120, bars=walk(7, "100", [(10, 2, special("nan")),
                                                                 (20, 0, special("inf")),
                                                                 (30, 1, special("-inf")),
                                                                 (40, 2, special("denormal"))]),
                                extra=1) + deliver_all(),
    "engine-odd-values-mix": op("FORZQ2", 200, bars=special_mix(11), extra=1) + deliver_all(),
    "engine-regrow": op("FORZQ2", 50, extra=0) + op("FORZQ2", 100, extra=2) + op("ZQ_UPP", 100)
                     + op("ZQ_UPP", 99) + op("FORZQ2", 0) + op("ZQ_P1", 0),
    "engine-negative-count": op("FORZQ2", -3) + op("ZQ_HS", -3) + op("ZQ_UDD", 0),
    "engine-failing-growth": op("FORZQ2", 60) + op("FAILING_PASS", 90, extra=5) + deliver_all()
                             + op("ZQ_HS", 0),
    "accessors-before-pass": op("ZQ_HS", 10) + op("ZQ_LS", 0),
    "periods-beyond-range": b"".join(op("MYMACLOSE", 16, arg1=special(v))
                                     for v in ("2^31", "4294967808", "1e30", "-1e30", "nan", "inf",
                                               "2147483520"))
                            + op("MYMACLOSE", 16, arg1=near_count(0)) + op("MYMACLOSE", 16, arg1=near_count(1)),
    "starts-near-int-max": op("MYMAVAR", 16, arg1_series=walk(), arg1_start=2147483647, arg2=small(1))
                           + op("MYMAVAR", 16, arg1_series=walk(), arg1_start=2147483646, arg2=small(3))
                           + op("FORCAST", 16, arg1_series=walk(), arg1_start=2147483646, arg2=small(2))
                           + op("MYMAVAR", 16, arg1_series=walk(), arg1_start=2147483600,
                                arg2=special("2147483520")),
    "large-count": op("FORCAST", 4000, arg1_series=walk(5), arg1_start=0, arg2=small(30))
                   + op("FORZQ2", 4000, bars=walk(9, "1e10"), extra=0) + op("ZQ_US", COMPUTED),
}


def main():
    if sys.argv[1:2] == ["--check"]:
        # The committed seeds must be what the export table makes of them now:
        # an export moved in the table would send each seed to another export.
        folder = os.path.join(HERE, "corpus")
        stale = []
        for name, data in SEEDS.items():
            path = os.path.join(folder, name)
            if not os.path.exists(path) or open(path, "rb").read() != data:
                stale.append(name)
        if stale:
            print("seeds that differ from make_seeds.py's: " + ", ".join(stale) + " (run fuzz/make_seeds.py)")
            return 1
        return 0
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "corpus")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
