"""The SVG chart: well-formed XML with one path per series, drawn from each
series' first valid column and broken where the channel lines hold their
one-bar placeholder, candles inside the plot and above the lines, the long
regime shaded run by run, the rows of S1 and P0 shaded where they are 1
with a marker per switch where the columns leave room for it. Charts of
any length keep a fixed width: more bars than fit are merged into candles
(first open, highest high, lowest low, last close) and each line takes its
value at the column's last bar. A time axis labels daily and intraday bars."""
import datetime
import math
import os
import random
import re
import struct
import xml.etree.ElementTree as ET

import pytest

from tool_test_support import read_csv, run

SVG = "{http://www.w3.org/2000/svg}"
SERIES = ["HS", "LS", "HHS", "LLS", "US", "DS", "UPP", "UDD"]
# A chart of 50,000 one-minute bars stays well within what renderers open.
MAX_INTRADAY_SVG_BYTES = 400_000

# What the checks below found wrong in the current test; each test ends by
# asserting that it is empty.
found = []


def fail(message):
    found.append(message)


@pytest.fixture(autouse=True)
def nothing_found_yet():
    found.clear()


def by_id(root, ident):
    for node in root.iter():
        if node.get("id") == ident:
            return node
    return None


def columns_of(first, count, per_column):
    """The last bar of each column, as the chart merges `count` bars from `first`."""
    columns = -(-count // per_column)
    return [first + count - 1 - (columns - 1 - c) * per_column for c in range(columns)]


def parse(svg_path, name):
    try:
        return ET.parse(svg_path).getroot()
    except ET.ParseError as e:
        fail(f"{name}: not XML: {e}")
        return None


def check_chart(svg_path, engine_csv, first, name):
    """engine_csv: the engine's CSV of the whole file; first: the first bar shown."""
    root = parse(svg_path, name)
    if root is None:
        return
    table = read_csv(engine_csv)
    col = {h: i for i, h in enumerate(table[0])}
    rows = table[1:]
    candles = by_id(root, "candles")
    per_column = int(candles.get("data-bars-per-candle"))
    lasts = columns_of(first, len(rows) - first, per_column)
    plot_width = float(root.get("width")) - 128
    if len(lasts) > plot_width / 2 or (per_column > 1 and len(lasts) * per_column < plot_width / 2):
        fail(f"{name}: {len(lasts)} columns of {per_column} bars for a plot {plot_width} px wide")

    clip = by_id(root, "plot-clip")
    lines = by_id(root, "lines")
    if clip is None or lines is None or lines.get("clip-path") != "url(#plot-clip)":
        fail(f"{name}: the lines are not clipped to the plot")
        return
    plot = clip.find(SVG + "rect")
    top, height = float(plot.get("y")), float(plot.get("height"))

    def drawn(series, bar):
        row = rows[bar]
        if row[col[series]] == "":
            return False
        return not (series in ("HHS", "LLS") and row[col["HHS"]] == "0" and row[col["LLS"]] == "0")

    for series in SERIES:
        path = by_id(root, "series-" + series)
        if path is None or series not in path.get("class").split():
            fail(f"{name}: no path for {series}")
            continue
        d = path.get("d")
        flags = [drawn(series, bar) for bar in lasts]
        runs = sum(1 for k, v in enumerate(flags) if v and (k == 0 or not flags[k - 1]))
        if len(re.findall(r"[ML]", d)) != sum(flags) or d.count("M") != runs:
            fail(f"{name}: {series} has {len(re.findall(r'[ML]', d))} points in {d.count('M')} pieces, "
                 f"{sum(flags)} drawn values in {runs} pieces among the columns")

    order = [node.get("id") for node in root]
    if order.index("candles") < order.index("lines"):
        fail(f"{name}: the candles are drawn under the lines")
    ys = []
    for candle in candles:
        ys += [float(v) for v in re.findall(r"[ V](-?[\d.]+)", candle.get("d"))]
    if len(candles) != len(lasts) or not ys or min(ys) < top - 0.1 or max(ys) > top + height + 0.1:
        fail(f"{name}: {len(candles)} candles for {len(lasts)} columns, or candles leave the plot")
    # The price range is the bars' with a margin: the extremes come close to the edges.
    if ys and (min(ys) - top > 0.1 * height or top + height - max(ys) > 0.1 * height):
        fail(f"{name}: the price axis does not follow the bars")

    p1 = [rows[bar][col["P1"]] for bar in lasts]
    runs = sum(1 for k, v in enumerate(p1) if v == "1" and (k == 0 or p1[k - 1] != "1"))
    shaded = len(by_id(root, "regime-long").findall(SVG + "rect"))
    if shaded != runs:
        fail(f"{name}: {shaded} shaded regions, {runs} long runs")

    # The flag rows: a band per run of 1, and a triangle per switch while
    # the columns are 4 pixels or wider (narrower, they would smear).
    spacing = plot_width / len(lasts)
    for flag in ("S1", "P0"):
        values = [r[col[flag]] for r in rows]
        befores = [first - 1] + lasts[:-1]
        switches = sum(1 for before, bar in zip(befores, lasts)
                       if before >= 0 and values[before] != "" and values[bar] != values[before])
        row = by_id(root, "switches-" + flag)
        markers = len(row.findall(SVG + "polygon"))
        if markers != (switches if spacing >= 4 else 0):
            fail(f"{name}: {markers} markers for {flag}, {switches} switches, columns {spacing:.1f} px wide")
        on = [values[bar] == "1" for bar in lasts]
        runs = sum(1 for k, v in enumerate(on) if v and (k == 0 or not on[k - 1]))
        bands = [g for g in row.iter(SVG + "g") if g.get("class") == "flag-on"]
        if len(bands) != 1 or len(bands[0].findall(SVG + "rect")) != runs:
            fail(f"{name}: {flag}'s row does not shade its {runs} runs of 1")

    legend = " ".join(t.text for t in by_id(root, "legend").iter(SVG + "text"))
    for words in ("long regime", "trend-line cross (S1)", "channel cross (P0)", "upper stop line (UPP)"):
        if words not in legend:
            fail(f"{name}: the legend lacks {words!r}")
    labels = [t.text for t in root.iter(SVG + "text")]
    if "-0" in labels:
        fail(f"{name}: a '-0' label")
    return root


def time_labels(root):
    return [t.text for t in by_id(root, "date-axis").iter(SVG + "text")]


def check_date_labels(root, session_start, name):
    """An intraday axis: the first label carries its date and year (before
    its clock time when the chart begins mid-session), and every other date
    label sits on a candle that holds a session's first bar (it begins one
    or spans a night)."""
    if root is None:
        return
    candles = list(by_id(root, "candles"))
    left, spacing = 64.0, (float(root.get("width")) - 128) / len(candles)
    labels = [(float(t.get("x")), t.text) for t in by_id(root, "date-axis").iter(SVG + "text")]
    if not labels or not re.fullmatch(r"[A-Z][a-z]{2} \d{1,2} 20\d\d( \d\d:\d\d)?", labels[0][1]):
        fail(f"{name}: the first label does not give the date and year: {labels[:3]}")
    dates = [(x, text) for x, text in labels if ":" not in text]
    for x, text in dates:
        bars = candles[round((x - left) / spacing - 0.5)].find(SVG + "title").text.split(": ")[0]
        ends = re.findall(r"(\d{4}-\d\d-\d\d) (\d\d:\d\d)", bars)
        if not ends or (ends[0][1] != session_start and ends[0][0] == ends[-1][0]):
            fail(f"{name}: the date label {text!r} sits on the candle of {bars!r}, not a session's first bar")


def f32(text):
    return struct.unpack("f", struct.pack("f", float(text)))[0]


def check_merged_values(args, work):
    """Every candle's tooltip against a direct merge of the fixture's bars."""
    rnd = random.Random(3)
    lines, price = ["date,open,high,low,close\n"], 50.0
    day = datetime.date(2021, 3, 1)
    for k in range(700):
        o = price
        c = round(o + rnd.uniform(-1, 1), 2)
        lines.append(f"{day + datetime.timedelta(days=k)},{o},{max(o, c) + rnd.uniform(0, 1):.2f},"
                     f"{min(o, c) - rnd.uniform(0, 1):.2f},{c}\n")
        price = c
    bars = os.path.join(work, "merge.csv")
    with open(bars, "w") as f:
        f.writelines(lines)
    svg = os.path.join(work, "merge.svg")
    run(args, "engine", bars, "--chart", svg, "--width", "400", "--last", "650")
    root = parse(svg, "merge")
    if root is None:
        return
    rows = [line.strip().split(",") for line in lines[1:]]
    candles = by_id(root, "candles")
    per_column = int(candles.get("data-bars-per-candle"))
    lasts = columns_of(50, 650, per_column)
    if per_column < 2 or len(candles) != len(lasts):
        fail(f"merge: {per_column} bars per candle, {len(candles)} candles")
        return
    for candle, last in zip(candles, lasts):
        first = max(50, last - per_column + 1)
        group = rows[first:last + 1]
        expected = {"open": f32(group[0][1]), "high": max(f32(r[2]) for r in group),
                    "low": min(f32(r[3]) for r in group), "close": f32(group[-1][4])}
        title = candle.find(SVG + "title").text
        got = {k: f32(v) for k, v in re.findall(r"(open|high|low|close) (-?[\d.e+-]+)", title)}
        if got != expected or not title.startswith(f"{group[0][0]} to {group[-1][0]} ({len(group)} bars)"):
            fail(f"merge: candle {title!r}, expected {expected} over {group[0][0]}..{group[-1][0]}")
            return


def intraday_file(path, count):
    """One-minute bars of a 09:30-16:00 session on weekdays."""
    rnd = random.Random(11)
    price, day, n = 100.0, datetime.date(2024, 1, 2), 0
    with open(path, "w") as f:
        f.write("date,open,high,low,close\n")
        while n < count:
            if day.weekday() < 5:
                for minute in range(min(390, count - n)):
                    t = 570 + minute
                    o, c = price, price * (1 + rnd.gauss(0, 0.001))
                    f.write(f"{day} {t // 60:02d}:{t % 60:02d},{o:.2f},{max(o, c) * 1.0003:.2f},"
                            f"{min(o, c) * 0.9997:.2f},{c:.2f}\n")
                    price, n = c, n + 1
            day += datetime.timedelta(days=1)


@pytest.fixture(scope="module")
def sample(args, module_work):
    """The engine's CSV of the sample and its chart of every bar."""
    engine_csv = os.path.join(module_work, "engine.csv")
    svg = os.path.join(module_work, "all.svg")
    run(args, "engine", args.sample, "-o", engine_csv, "--chart", svg)
    return engine_csv, svg, read_csv(engine_csv)[1:]


def test_every_bar_of_the_sample(sample):
    engine_csv, svg, _ = sample
    root = check_chart(svg, engine_csv, 0, "all bars")
    if os.path.getsize(svg) > 400_000:
        fail("the chart of the sample is larger than 400 kB")
    if root is not None and not any(re.fullmatch(r"[A-Z][a-z]{2} 20\d\d", t) for t in time_labels(root)):
        fail(f"all bars: no month labels on the axis: {time_labels(root)}")
    assert found == []


# Lines told apart by colour: the two bands, which run apart and cross the
# others, far apart in colour (RGB distance; orange and gold were 44).
DISTINCT_COLOURS = [("US", "DS")]


@pytest.mark.parametrize("a, b", DISTINCT_COLOURS, ids=[f"{a} {b}" for a, b in DISTINCT_COLOURS])
def test_lines_in_distinct_colours(sample, a, b):
    root = ET.parse(sample[1]).getroot()

    def rgb(series):
        stroke = by_id(root, "series-" + series).get("stroke")
        return [int(stroke[k:k + 2], 16) for k in (1, 3, 5)]
    assert math.dist(rgb(a), rgb(b)) >= 100, f"the colours of {a} and {b} are too alike: {rgb(a)}, {rgb(b)}"


def test_last_100_bars(args, work, sample):
    engine_csv, _, rows = sample
    last = os.path.join(work, "last.svg")
    run(args, "engine", args.sample, "--chart", last, "--last", "100")
    root = check_chart(last, engine_csv, len(rows) - 100, "last 100")
    if root is not None and "last 100 of" not in root.find(SVG + "title").text:
        fail(f"--last 100: title {root.find(SVG + 'title').text!r}")
    assert found == []


def test_log_scale(args, work, sample):
    logarithmic = os.path.join(work, "log.svg")
    run(args, "engine", args.sample, "--chart", logarithmic, "--log")
    check_chart(logarithmic, sample[0], 0, "log scale")
    assert found == []


LOG_CASES = [  # bars ("sample" or a week of minutes), options, name
    ("sample", [], "every bar"),
    ("sample", ["--last", "250"], "last 250"),
    ("sample", ["--last", "20"], "last 20"),
    ("week", [], "a week of minutes"),
]


@pytest.mark.parametrize("bars, extra, name", LOG_CASES, ids=[case[2] for case in LOG_CASES])
def test_log_axis_says_so_with_four_prices(args, work, bars, extra, name):
    """Over decades or a narrow range."""
    if bars == "week":
        bars = os.path.join(work, "week.csv")
        intraday_file(bars, 2000)
    else:
        bars = args.sample
    chart = os.path.join(work, "log-axis.svg")
    run(args, "engine", bars, "--chart", chart, "--log", *extra)
    root = parse(chart, name)
    assert root is not None
    axis = [t.text for t in by_id(root, "price-axis").iter(SVG + "text")]
    prices = [t for t in axis if re.fullmatch(r"[\d.]+", t)]
    assert len(prices) >= 2 * 4 and "log scale" in axis and "log scale" in root.find(SVG + "title").text, \
        f"the price axis {axis} has fewer than four prices or does not say 'log scale'"


def test_three_bars_without_open(args, work):
    """Nothing valid for the stop lines but bar 2; still a chart."""
    tiny = os.path.join(work, "tiny.csv")
    with open(tiny, "w") as f:
        f.write("Time\tHigh\tLow\tClose\n09:30\t11\t9\t10\n09:31\t12\t10\t11\n09:32\t12.5\t11\t12\n")
    tiny_csv = os.path.join(work, "tiny-engine.csv")
    run(args, "engine", tiny, "-o", tiny_csv, "--chart", os.path.join(work, "tiny.svg"))
    check_chart(os.path.join(work, "tiny.svg"), tiny_csv, 0, "three bars")
    assert found == []


def test_prices_around_zero(args, work):
    """A spread: no "-0" on the price axis."""
    spread = os.path.join(work, "spread.csv")
    with open(spread, "w") as f:
        f.write("date,open,high,low,close\n" + "".join(
            f"2022-01-{d:02d},{math.sin(d):.2f},{math.sin(d) + 0.4:.2f},{math.sin(d) - 0.4:.2f},{math.sin(d + 1):.2f}\n"
            for d in range(1, 29)))
    spread_csv = os.path.join(work, "spread-engine.csv")
    run(args, "engine", spread, "-o", spread_csv, "--chart", os.path.join(work, "spread.svg"))
    check_chart(os.path.join(work, "spread.svg"), spread_csv, 0, "spread")
    assert found == []


def test_merged_candles_hold_their_bars(args, work):
    check_merged_values(args, work)
    assert found == []


@pytest.fixture(scope="module")
def drop(args, module_work):
    """Days near 100, then a drop to 62 at bar 300 of 400."""
    rnd, price, day = random.Random(5), 100.0, datetime.date(2023, 1, 2)
    bars = os.path.join(module_work, "drop.csv")
    with open(bars, "w") as f:
        f.write("date,open,high,low,close\n")
        for k in range(400):
            price = 62.0 if k == 300 else price
            o, c = price, price * (1 + rnd.gauss(0, 0.01))
            f.write(f"{day + datetime.timedelta(days=k)},{o:.2f},{max(o, c) * 1.004:.2f},"
                    f"{min(o, c) * 0.996:.2f},{c:.2f}\n")
            price = c
    return bars


@pytest.mark.parametrize("shown", [90, 100])
def test_lines_leaving_the_plot_get_an_arrow(args, work, drop, shown):
    """One arrow on the edge per excursion, from the bars' price range (with
    its 6% margin) and the engine's values."""
    engine_csv, svg = os.path.join(work, "drop-engine.csv"), os.path.join(work, "drop.svg")
    run(args, "engine", drop, "-o", engine_csv, "--chart", svg, "--last", shown)
    root = check_chart(svg, engine_csv, 400 - shown, f"drop, last {shown}")
    assert root is not None
    table = read_csv(engine_csv)
    col, rows = {h: i for i, h in enumerate(table[0])}, table[1:][400 - shown:]
    low = min(f32(r[col["low"]]) for r in rows)
    high = max(f32(r[col["high"]]) for r in rows)
    low, high = low - (high - low) * 0.06, high + (high - low) * 0.06
    group = by_id(root, "exits")
    arrows = [] if group is None else [p.get("class").split()[1] for p in group.iter(SVG + "polygon")]
    total = 0
    for series in SERIES:
        exits, side = 0, 0
        for r in rows:
            placeholder = series in ("HHS", "LLS") and r[col["HHS"]] == "0" and r[col["LLS"]] == "0"
            if r[col[series]] == "" or placeholder:
                side = 0
                continue
            v = float(r[col[series]])
            now = -1 if v > high else 1 if v < low else 0
            exits += now != 0 and now != side
            side = now
        total += exits
        if arrows.count(series) != exits:
            fail(f"{arrows.count(series)} arrows for {series}, {exits} excursions")
    assert total > 0, "no line leaves the plot; the fixture shows nothing"
    assert found == []


@pytest.fixture(scope="module")
def intraday(args, module_work):
    """50,000 one-minute bars and the engine's CSV of them."""
    path = os.path.join(module_work, "intraday.csv")
    intraday_file(path, 50_000)
    engine_csv = os.path.join(module_work, "intraday-engine.csv")
    run(args, "engine", path, "-o", engine_csv)
    return path, engine_csv


def test_50000_one_minute_bars(args, work, intraday):
    path, intraday_csv = intraday
    intraday_svg = os.path.join(work, "intraday.svg")
    run(args, "engine", path, "--chart", intraday_svg)
    size = os.path.getsize(intraday_svg)
    if size > MAX_INTRADAY_SVG_BYTES:
        fail(f"50,000 bars: the chart is {size} bytes, more than {MAX_INTRADAY_SVG_BYTES}")
    root = check_chart(intraday_svg, intraday_csv, 0, "50,000 bars")
    if root is not None:
        labels = time_labels(root)
        if float(root.get("width")) > 2000 or len(labels) < 8 or \
                not all(re.fullmatch(r"[A-Z][a-z]{2} \d{1,2}( 20\d\d)?|\d\d:\d\d|[A-Z][a-z]{2} 20\d\d", t) for t in labels):
            fail(f"50,000 bars: width {root.get('width')}, time labels {labels}")
    check_date_labels(root, "09:30", "50,000 bars")
    assert found == []


def test_last_two_days_of_one_minute_bars(args, work, intraday):
    path, intraday_csv = intraday
    last_day = os.path.join(work, "intraday-last.svg")
    run(args, "engine", path, "--chart", last_day, "--last", "780")
    root = check_chart(last_day, intraday_csv, 50_000 - 780, "last two days")
    if root is not None and not any(re.fullmatch(r"\d\d:00", t) for t in time_labels(root)):
        fail(f"last two days of one-minute bars: no hour labels: {time_labels(root)}")
    check_date_labels(root, "09:30", "last two days")
    assert found == []


def test_less_than_a_year_of_days_gives_the_year(args, work):
    short = os.path.join(work, "short.svg")
    run(args, "engine", args.sample, "--chart", short, "--last", "60")
    labels = time_labels(parse(short, "last 60 days"))
    assert any(re.fullmatch(r"[A-Z][a-z]{2} \d{1,2} 20\d\d", t) for t in labels), f"no label gives the year: {labels}"
