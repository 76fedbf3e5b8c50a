"""rarere call: a refused call (-1) says which of the export's rules refused
it, and the module agrees: each row is a call the module refuses, run
through the linked module or, for rarere.exe, through RARere.dll."""
import os
import re
import subprocess

import pytest

from tool_test_support import run

# id, the call's words, the note after "returned -1"
ROWS = [
    ("mymaclose_no_n", "MYMACLOSE", "refused: N (--arg1) is not given"),
    ("mymaclose_series", "MYMACLOSE --arg1 close", "refused: N (--arg1) is a series; MYMACLOSE takes a number there"),
    ("mymaclose_started_number", "MYMACLOSE --arg1 20 --arg1-start 3",
     "refused: N (--arg1) is a series; MYMACLOSE takes a number there"),
    ("mymaclose_second", "MYMACLOSE --arg1 20 --arg2 3", "refused: --arg2 is given; MYMACLOSE takes one argument"),
    ("mymaclose_zero", "MYMACLOSE --arg1 0", "refused: N (--arg1) is below 1"),
    ("mymaclose_fraction", "MYMACLOSE --arg1 0.5", "refused: N (--arg1) is below 1 once its fraction is dropped"),
    ("mymaclose_beyond_32_bits", "MYMACLOSE --arg1 3e9", "refused: N (--arg1) lies beyond 32 bits and counts as 0"),
    ("mymavar_no_s", "MYMAVAR --arg2 5", "refused: S (--arg1) is not given"),
    ("mymavar_no_n", "MYMAVAR --arg1 close", "refused: N (--arg2) is not given"),
    ("mymavar_number", "MYMAVAR --arg1 20 --arg2 5", "refused: S (--arg1) is a number; MYMAVAR takes a series there"),
    ("mymavar_third", "MYMAVAR --arg1 close --arg2 5 --arg3 1",
     "refused: --arg3 is given; MYMAVAR takes two arguments"),
    ("mymavar_negative", "MYMAVAR --arg1 close --arg2 -4", "refused: N (--arg2) is below 1"),
    ("mymavar_first_beyond", "MYMAVAR --arg1 close --arg2 5 --arg1-start 2147483647",
     "refused: its first bar, --arg1-start + N - 1, lies beyond 2147483647"),
    ("forcast_no_s", "FORCAST --arg2 5", "refused: S (--arg1) is not given"),
    ("forcast_no_n", "FORCAST --arg1 close", "refused: N (--arg2) is not given"),
    ("forcast_third", "FORCAST --arg1 close --arg2 5 --arg3 2",
     "refused: --arg3 is given; FORCAST takes two arguments"),
    ("forcast_one", "FORCAST --arg1 close --arg2 1", "refused: N (--arg2) is below 2"),
    ("forcast_first_beyond", "FORCAST --arg1 close --arg2 14 --arg1-start 2147483640",
     "refused: its first bar, --arg1-start + N - 1, lies beyond 2147483647"),
    ("accessor_without_pass", "ZQ_UPP --no-engine",
     "refused: no engine pass over the same bars came first (--no-engine)"),
    ("forzq2", "FORZQ2", "always: the engine's lines are read with ZQ_HS ... ZQ_UDD"),
]


@pytest.mark.parametrize("words, note", [row[1:] for row in ROWS], ids=[row[0] for row in ROWS])
def test_refusal_names_its_rule(args, work, words, note):
    result = run(args, "call", *words.split(), args.sample, "-o", os.path.join(work, "out.csv"), "--quiet")
    export = words.split()[0]
    assert result.stdout.strip() == f"{export} returned -1 ({note})", result.stderr


def test_accessor_out_of_memory_is_no_refusal(args, work):
    """The engine pass before a ZQ_* call finds no memory for its series (a
    preloaded calloc refuses the module's blocks of 64 KiB and more, which
    20,000 bars need): no "returned -1 (refused)" over a CSV of empty cells,
    but the out-of-memory message, exit 2, and no output."""
    shim = os.environ.get("RARERE_REFUSE_LARGE_CALLOC")
    if args.emulator or not shim:
        pytest.skip("RARERE_REFUSE_LARGE_CALLOC: a preloaded calloc for the native tool")
    out, big = os.path.join(work, "u.csv"), os.path.join(work, "big.csv")
    with open(big, "w") as f:
        f.write("high,low,close\n" + "2,1,1.5\n" * 20000)
    result = subprocess.run([args.tool, "call", "ZQ_UPP", big, "-o", out, "-q"], capture_output=True,
                            text=True, timeout=120, env=dict(os.environ, LD_PRELOAD=shim))
    assert result.returncode == 2 and not os.path.exists(out) and result.stdout == "", \
        f"exit {result.returncode}, {result.stdout!r}, {result.stderr!r}"
    assert re.fullmatch(r"rarere: .*big\.csv: out of memory: the engine's run over its 20000 bars needs about "
                        r"\d+\.\d GB; free some memory.*\n", result.stderr), result.stderr
