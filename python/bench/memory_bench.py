"""What the package keeps and takes: resident memory of idle threads after
calls, the peak of one ma_close over many bars, each in a fresh process.

    python3 python/bench/memory_bench.py [--threads 14] [--bars 10000000]

idle threads: RSS after --threads pool threads each ran engine() on
2,097,152 bars and every result was dropped, less the RSS before.
ma_close peak: the process's peak RSS over ma_close(close, 20) on --bars
float32 closes, less the RSS with the closes in memory (the 4-byte result
array is part of it).
"""

import argparse
import subprocess
import sys

IDLE = """
import resource, sys
from concurrent.futures import ThreadPoolExecutor
import numpy as np, rarere
def rss():
    with open('/proc/self/status') as f:
        return next(int(l.split()[1]) for l in f if l.startswith('VmRSS')) / 1024
rng = np.random.default_rng(1)
close = (100 * np.exp(np.cumsum(rng.normal(0, 0.01, 2097152)))).astype(np.float32)
high, low = close * np.float32(1.01), close * np.float32(0.99)
threads = int(sys.argv[1])
with ThreadPoolExecutor(threads) as pool:
    list(pool.map(lambda _: None, range(threads)))
    before = rss()
    list(pool.map(lambda _: len(rarere.engine(high, low, close)), range(threads)))
    print(f"{rss() - before:.0f}")
"""

PEAK = """
import resource, sys
import numpy as np, rarere
def rss():
    with open('/proc/self/status') as f:
        return next(int(l.split()[1]) for l in f if l.startswith('VmRSS')) / 1024
close = np.arange(int(sys.argv[1]), dtype=np.float32) + np.float32(100)
rarere.ma_close(close[:100], 20)
before = rss()
out = rarere.ma_close(close, 20)
print(f"{resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024 - before:.0f}")
"""


def run(script, argument):
    done = subprocess.run([sys.executable, "-c", script, str(argument)], check=True, capture_output=True, text=True)
    return done.stdout.strip()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--threads", type=int, default=14)
    parser.add_argument("--bars", type=int, default=10_000_000)
    options = parser.parse_args()
    print(f"idle RSS after {options.threads} pool threads ran engine() on 2,097,152 bars: "
          f"+{run(IDLE, options.threads)} MB")
    print(f"peak RSS of ma_close(close, 20) on {options.bars:,} bars: +{run(PEAK, options.bars)} MB "
          f"(the result itself is {4 * options.bars / 2**20:.0f} MB)")


if __name__ == "__main__":
    main()
