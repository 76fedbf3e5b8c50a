"""The SVG chart: well-formed XML with one path per series, drawn exactly
from each series' first valid bar, candles inside the plot (the price axis
follows the bars, lines are clipped), the long regime shaded run by run and
a marker per switch of S1 and P0."""
import argparse
import os
import re
import xml.dom.minidom

from tool_test_support import fail, finish, fresh_dir, parse_common, read_csv, run

SERIES = ["HS", "LS", "HHS", "LLS", "US", "DS", "UPP", "UDD"]


def by_id(dom, ident):
    for tag in ("path", "g", "rect", "clipPath"):
        for node in dom.getElementsByTagName(tag):
            if node.getAttribute("id") == ident:
                return node
    return None


def check_chart(svg_path, rows, first, name):
    """rows: the engine CSV's data rows of the bars shown, first: index of the
    first shown bar in the whole file."""
    try:
        dom = xml.dom.minidom.parse(svg_path)
    except Exception as e:  # noqa: BLE001 - any parse error is the failure
        fail(f"{name}: not XML: {e}")
        return
    header = read_csv(engine_csv)[0]
    col = {h: i for i, h in enumerate(header)}

    clip = by_id(dom, "plot-clip")
    lines = by_id(dom, "lines")
    if clip is None or lines is None or lines.getAttribute("clip-path") != "url(#plot-clip)":
        fail(f"{name}: the lines are not clipped to the plot")
        return
    plot = clip.getElementsByTagName("rect")[0]
    top, height = float(plot.getAttribute("y")), float(plot.getAttribute("height"))

    for series in SERIES:
        path = by_id(dom, "series-" + series)
        if path is None or series not in path.getAttribute("class").split():
            fail(f"{name}: no path for {series}")
            continue
        points = len(re.findall(r"[ML]", path.getAttribute("d")))
        valid = sum(1 for r in rows if r[col[series]] != "")
        if points != valid:
            fail(f"{name}: {series} has {points} points, {valid} valid values among the bars shown")

    wick = dom.getElementsByTagName("path")[0]
    ys = [float(v) for v in re.findall(r"[ V](-?[\d.]+)", wick.getAttribute("d"))]
    if not ys or min(ys) < top or max(ys) > top + height:
        fail(f"{name}: candles leave the plot ({min(ys)}..{max(ys)} against {top}..{top + height})")
    # The price range is the bars' with a margin: the extremes come close to the edges.
    if ys and (min(ys) - top > 0.1 * height or top + height - max(ys) > 0.1 * height):
        fail(f"{name}: the price axis does not follow the bars")

    p1 = [r[col["P1"]] for r in rows]
    runs = sum(1 for k, v in enumerate(p1) if v == "1" and (k == 0 or p1[k - 1] != "1"))
    shaded = len(by_id(dom, "regime-long").getElementsByTagName("rect"))
    if shaded != runs:
        fail(f"{name}: {shaded} shaded regions, {runs} long runs")

    all_rows = read_csv(engine_csv)[1:]
    for flag in ("S1", "P0"):
        values = [r[col[flag]] for r in all_rows]
        switches = sum(1 for k in range(max(first, 1), len(values))
                       if values[k - 1] != "" and values[k] != values[k - 1])
        markers = len(by_id(dom, "switches-" + flag).getElementsByTagName("polygon"))
        if markers != switches:
            fail(f"{name}: {markers} markers for {flag}, {switches} switches")


def main():
    global engine_csv
    args = parse_common(argparse.ArgumentParser()).parse_args()
    work = fresh_dir(args.work)
    engine_csv = os.path.join(work, "engine.csv")
    svg = os.path.join(work, "all.svg")
    run(args, "engine", args.sample, "-o", engine_csv, "--chart", svg)
    rows = read_csv(engine_csv)[1:]
    check_chart(svg, rows, 0, "all bars")
    if os.path.getsize(svg) > 2_000_000:
        fail("the chart of the sample is larger than 2 MB")

    last = os.path.join(work, "last.svg")
    run(args, "engine", args.sample, "--chart", last, "--last", "100")
    check_chart(last, rows[-100:], len(rows) - 100, "last 100")
    title = xml.dom.minidom.parse(last).getElementsByTagName("title")[0].firstChild.data
    if "last 100 of" not in title:
        fail(f"--last 100: title {title!r}")

    logarithmic = os.path.join(work, "log.svg")
    run(args, "engine", args.sample, "--chart", logarithmic, "--log")
    check_chart(logarithmic, rows, 0, "log scale")

    # Three bars, no open: nothing valid for the stop lines but bar 2; still a chart.
    tiny = os.path.join(work, "tiny.csv")
    with open(tiny, "w") as f:
        f.write("Time\tHigh\tLow\tClose\n09:30\t11\t9\t10\n09:31\t12\t10\t11\n09:32\t12.5\t11\t12\n")
    engine_csv = os.path.join(work, "tiny-engine.csv")
    run(args, "engine", tiny, "-o", engine_csv, "--chart", os.path.join(work, "tiny.svg"))
    check_chart(os.path.join(work, "tiny.svg"), read_csv(engine_csv)[1:], 0, "three bars")
    finish()


if __name__ == "__main__":
    main()
