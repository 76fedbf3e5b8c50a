"""The tool's folders include only themselves and the folders below them,
and only module/ includes the module's own sources."""
import pathlib
import re

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[1] / "rarere"
# Each folder with the folders it may include, lowest first.
ALLOWED = {
    "support": set(),
    "module": {"support"},
    "bars": {"module", "support"},
    "output": {"bars", "module", "support"},
    "chart": {"output", "bars", "module", "support"},
    "report": {"output", "bars", "module", "support"},
    "cli": {"report", "chart", "output", "bars", "module", "support"},
}
MODULE_SOURCES = {"host", "engine", "simd", "math", "averages", "forecast"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def include_arrows():
    """(folder, included folder, file) for every quoted include of a tool source."""
    for path in sorted(ROOT.glob("*/*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        for name in INCLUDE.findall(path.read_text(encoding="utf-8")):
            yield path.parent.name, name.split("/")[0] if "/" in name else None, path.name


def test_every_source_lives_in_a_known_folder():
    loose = [p.name for p in ROOT.glob("*") if p.suffix in (".h", ".cpp")]
    assert loose == []
    assert {p.name for p in ROOT.iterdir() if p.is_dir()} == set(ALLOWED)


@pytest.mark.parametrize("folder", sorted(ALLOWED))
def test_includes_point_only_downward(folder):
    wrong = []
    for source, target, name in include_arrows():
        if source != folder or target in (None, folder) or target == "rarere_version.h":
            continue
        if target in MODULE_SOURCES:
            if folder != "module":
                wrong.append(f"{name} includes the module's {target}/")
        elif target not in ALLOWED[folder]:
            wrong.append(f"{name} includes {target}/")
    assert wrong == []
