#!/usr/bin/python3
"""A long session with the built program and its shipped page, driven
through its window as a person drives it: the evaluation's queries typed
into 地名 and sent with 查询, thousands of them; the page's web process
watched for ends (the program's own log says why each one ended), and the
memory of the program's process tree taken every so many searches, with a
search of a known place whose answer is read back through 复制经纬度坐标.
Prints a table; never fails on a figure. Driven by bench/run
(BENCH_PARTS=session); see bench/README.md.

    session.py BENCH_BINDIR PROGRAM [READOUT_RESULTS]
"""

import os
import re
import runpy
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import types

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import harness  # noqa: E402  (its /proc helpers and the 打开地图 point)

SEARCHES = int(os.environ.get("BENCH_SESSION_SEARCHES", "10000"))
EVERY = int(os.environ.get("BENCH_SESSION_EVERY", "500"))
# Between two keys xdotool types; every character is on the keyboard map
# before the query is typed (see Keyboard), so no key waits for a remap.
TYPE_DELAY_MS = os.environ.get("BENCH_SESSION_TYPE_DELAY_MS", "0")
# Nothing leaves the machine: every address goes to a closed loopback
# port, so the program shows its shipped page and the page's online
# search (Nominatim) is never reached.
CLOSED_PROXY = "http://127.0.0.1:9"

# Window coordinates: the tab's page at (4,27), GroupBox2 at (0,521) in it
# (tests/support/Layout.h); the centre of each control.
GROUP_X, GROUP_Y = 4 + 0, 27 + 521
PLACE_NAME = (GROUP_X + 447 + 121 // 2, GROUP_Y + 22 + 20 // 2)  # Edit_City
SEARCH = (GROUP_X + 574 + 75 // 2, GROUP_Y + 19 + 25 // 2)  # Button_Cha, 查询
COPY = (GROUP_X + 311 + 113 // 2, GROUP_Y + 20 + 25 // 2)  # Button4, 复制经纬度坐标
LOAD_MAP = (harness.CLICK_X, harness.CLICK_Y)  # Button_LoadMap, 打开地图
EXIT = (0 + 603 + 75 // 2, 606 + 10 + 25 // 2)  # Button1, 退出, in Panel1 at (0,606)

# Searches whose answer is known, one after the other at each sample, so
# each one moves the boxes: (query, lng, lat), within half a degree.
CHECKS = [("北京", 116.40, 39.90), ("London", -0.13, 51.51)]

ENDED = re.compile(r"the page's web process ended: (.*)$")
SHIPPED = "the shipped page is shown in its place"
PROGRAM_ENDED = "the program itself ended"
# Where to keep the program's own log (it goes with the session otherwise).
KEEP_LOG = os.environ.get("BENCH_SESSION_LOG")
DEBUG_LINE = re.compile(r"talvoren-DEBUG: [0-9:.]+: (.*)$")


def run_view():
    """bench/search/run-view.py as a module: its table and its sample."""
    return types.SimpleNamespace(**runpy.run_path(os.path.join(HERE, "search", "run-view.py"), run_name="run_view"))


def queries(count):
    """`count` queries of the evaluation's table, every kind kept (the
    table again from its start once it is used up)."""
    view = run_view()
    table = view.load_table()
    entries = table["entries"]
    picked = view.sample(entries, min(count, len(entries)), None)
    out = [entries[i]["q"] for i in picked][:count]
    while len(out) < count:
        out.extend(e["q"] for e in entries[: count - len(out)])
    return out


def run(*argv, timeout=30):
    return subprocess.run(argv, timeout=timeout, check=False, capture_output=True, text=True)


class Keyboard:
    """xdotool types a character the keyboard map lacks by changing one key
    of the map for it and straight back; GTK reads the map when it gets to
    the event, often after the next change, and types another character or
    none (in a trial on this machine a third of the queries came out
    wrong). So a query's characters are put on keys of their own first,
    with one change of the map, and only then typed. The keys used are
    saved and given back at the end."""

    FIRST, COUNT = 210, 40  # no modifier sits on these (xmodmap -pm)

    def __init__(self):
        keys = run("xmodmap", "-pke").stdout.splitlines()
        wanted = {f"keycode {k} " for k in range(self.FIRST, self.FIRST + self.COUNT)}
        self.saved = [line for line in keys if any(line.startswith(w) for w in wanted)]

    def put(self, text):
        """Maps the characters of `text` beyond ASCII; returns False when
        there are more than there are keys (xdotool then maps the rest)."""
        chars = sorted({c for c in text if ord(c) > 126})[: self.COUNT]
        if chars:
            args = ["xmodmap"]
            for i, c in enumerate(chars):
                args += ["-e", f"keycode {self.FIRST + i} = U{ord(c):04X} U{ord(c):04X}"]
            run(*args)

    def restore(self):
        args = ["xmodmap"]
        for line in self.saved:
            args += ["-e", line]
        if len(args) > 1:
            run(*args)


class Program:
    """The built program in a session of its own (HOME, XDG directories),
    its log (G_MESSAGES_DEBUG) in a file read as it grows."""

    def __init__(self, bindir, path):
        self.root = tempfile.mkdtemp(prefix="bench-session-")
        env = dict(os.environ)
        for name, sub in (("HOME", "home"), ("XDG_RUNTIME_DIR", "runtime"), ("XDG_CONFIG_HOME", "config"),
                          ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"), ("XDG_STATE_HOME", "state")):
            os.makedirs(os.path.join(self.root, sub), mode=0o700)
            env[name] = os.path.join(self.root, sub)
        for name in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"):
            env[name] = CLOSED_PROXY
        for name in ("no_proxy", "NO_PROXY"):
            env.pop(name, None)
        env["G_MESSAGES_DEBUG"] = "talvoren"
        self.log_path = os.path.join(self.root, "program.log")
        self.log_file = open(self.log_path, "w")
        watch = subprocess.Popen([f"{bindir}/bench_mapwatch", "0", "60"], stdout=subprocess.PIPE, text=True)
        watch.stdout.readline()  # ready
        # GLib writes debug messages to stdout, warnings to stderr.
        self.proc = subprocess.Popen([path], env=env, cwd=self.root, stdout=self.log_file,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        out = watch.communicate(timeout=60)[0].split()
        if not out:
            raise RuntimeError("the program showed no window")
        self.window = str(int(out[1], 16))
        time.sleep(1)  # as a person looks at a new window before using it
        self.reader = open(self.log_path, encoding="utf-8", errors="replace")
        self.pending = ""
        self.lines = []  # every debug message so far

    def new_lines(self):
        """The log's debug messages written since the last call."""
        self.pending += self.reader.read()
        *whole, self.pending = self.pending.split("\n")
        out = [m.group(1) for m in map(DEBUG_LINE.search, whole) if m]
        self.lines.extend(out)
        return out

    def click(self, point):
        run("xdotool", "mousemove", "--window", self.window, str(point[0]), str(point[1]), "click", "1")

    def close_boxes(self):
        """Presses Enter in each shown top-level window with a title other
        than the program's main window (a message box: its button is the
        default); returns their titles."""
        titles = []
        for window in run("xdotool", "search", "--onlyvisible", "--maxdepth", "1", "--name", ".").stdout.split():
            title = run("xdotool", "getwindowname", window).stdout.strip()
            if window != self.window and title:
                titles.append(title)
                run("xdotool", "windowfocus", "--sync", window, "key", "Return")
        return titles

    def stop(self):
        if self.proc.poll() is None:
            self.click(EXIT)
            try:
                self.proc.wait(15)
            except subprocess.TimeoutExpired:
                harness.stop_tree(self.proc.pid)
        self.log_file.close()
        self.reader.close()

    def memory(self):
        """PSS in KiB by process name over the tree, and the web process's pid."""
        by_name, web = {}, None
        for pid in harness.tree(self.proc.pid)[0]:
            try:
                name = open(f"/proc/{pid}/comm").read().strip()
                pss = next(int(line.split()[1]) for line in open(f"/proc/{pid}/smaps_rollup")
                           if line.startswith("Pss:"))
            except (OSError, StopIteration):
                continue
            by_name[name] = by_name.get(name, 0) + pss
            if name.startswith("WebKitWebProces"):
                web = pid
        return by_name, web


class Session:
    def __init__(self, program, keyboard):
        self.program = program
        self.keyboard = keyboard
        self.check_index = 0

    def search(self, text):
        """One search as a person makes it: 地名 clicked, the name typed, 查询
        pressed; what the box held is read back (its text selected and
        copied on the way). Made once more when it held something else;
        returns what it held and how many times it was typed."""
        p = self.program
        for tries in (1, 2):
            self.keyboard.put(text)
            run("xdotool", "mousemove", "--window", p.window, str(PLACE_NAME[0]), str(PLACE_NAME[1]), "click", "1",
                "key", "--delay", "0", "ctrl+a", "type", "--delay", TYPE_DELAY_MS, "--", text)
            run("xdotool", "key", "--delay", "0", "ctrl+a", "ctrl+c",
                "mousemove", "--window", p.window, str(SEARCH[0]), str(SEARCH[1]), "click", "1")
            held = run("xclip", "-o", "-selection", "clipboard").stdout
            if held == text:
                break
        return held, tries

    def copied_point(self):
        """复制经纬度坐标 pressed; the point the clipboard then holds."""
        self.program.click(COPY)
        m = re.fullmatch(r"(-?\d+\.\d+),(-?\d+\.\d+)", run("xclip", "-o", "-selection", "clipboard").stdout)
        return (float(m.group(1)), float(m.group(2))) if m else None

    def check(self, timeout=15):
        """A search of a known place: ms until the boxes show it (the 1 Hz
        readout between), or None when they never did."""
        query, lng, lat = CHECKS[self.check_index % len(CHECKS)]
        self.check_index += 1
        start = time.monotonic()
        self.search(query)
        while time.monotonic() - start < timeout:
            point = self.copied_point()
            if point and abs(point[0] - lng) <= 0.5 and abs(point[1] - lat) <= 0.5:
                return (time.monotonic() - start) * 1000
            time.sleep(0.1)
        return None

    def open_map(self, timeout=90):
        """打开地图, then searches of known places until one is answered,
        打开地图 pressed again after three that were not (as a person
        would); returns seconds from the first press, or None."""
        start = time.monotonic()
        while time.monotonic() - start < timeout:
            self.program.click(LOAD_MAP)
            for _ in range(3):
                time.sleep(1)
                self.program.close_boxes()
                if self.check(timeout=5) is not None:
                    return time.monotonic() - start
        return None


def mib(kib):
    return f"{kib / 1024:.1f}"


def web_kib(by_name):
    return sum(v for k, v in by_name.items() if k.startswith("WebKitWebProces"))


def print_readouts(path):
    """bench_readout's memory phase: PSS every so many readouts, the web
    process's ends."""
    results, rows, ended = {}, [], []
    for line in open(path):
        if line.startswith("RESULT "):
            _, key, value = line.split()
            results[key] = float(value)
        elif m := re.match(r"# (\d+) readouts, ([\d.]+) s, PSS (\d+) KiB", line):
            rows.append((int(m.group(1)), float(m.group(2)), int(m.group(3))))
        elif line.startswith("# web process ended"):
            ended.append(line[2:].strip())
    print()
    print(f"Readouts back to back (bench_readout, the real Form1 with the built page, the 1 Hz tick's call "
          f"without its second between): {rows[-1][0] if rows else 0:,}, "
          f"{results.get('readout_roundtrip_ms', 0):.2f} ms each; web process ends: "
          f"{int(results.get('web_process_ends', 0))}" + "".join(f"; {e}" for e in ended) + ".")
    print()
    print("| readouts | hours at 1 Hz | tree PSS, MiB |")
    print("|---|---|---|")
    if "pss_open_kib" in results:
        print(f"| 0 | 0 | {mib(results['pss_open_kib'])} |")
    step = max(1, len(rows) // 8)
    for i, (count, _, pss) in enumerate(rows):
        if i % step == step - 1 or i == len(rows) - 1:
            print(f"| {count:,} | {count / 3600:.1f} | {mib(pss)} |")
    if "pss_growth_per_1000_kib" in results:
        print()
        print(f"Growth per 1,000 readouts (least squares from {int(results.get('pss_slope_from', 0)):,} on): "
              f"{results['pss_growth_per_1000_kib']:.1f} KiB.")


def main():
    bindir, program_path = sys.argv[1], sys.argv[2]
    readout_file = sys.argv[3] if len(sys.argv) > 3 else None
    wanted = queries(SEARCHES)
    keyboard = Keyboard()
    program = Program(bindir, program_path)
    session = Session(program, keyboard)
    ends, samples, checks, mistyped, boxes, reopened = [], [], [], [], [], []
    recent = []
    search_seconds = []
    retyped = [0]
    started = time.monotonic()

    def sample(done):
        time.sleep(1)  # the engines may collect
        by_name, web = program.memory()
        samples.append((done, time.monotonic() - started, by_name, web))
        print(f"# {done} searches, {(time.monotonic() - started) / 60:.1f} min, web process "
              f"{mib(web_kib(by_name))} MiB (pid {web}), tree {mib(sum(by_name.values()))} MiB",
              file=sys.stderr, flush=True)

    def watch(done):
        """The log since the last look: each end of the page's web process
        recorded with what led to it; True when there was one."""
        ended = False
        for line in program.new_lines():
            m = ENDED.search(line)
            if m:
                ended = True
                ends.append({"search": done, "queries": list(recent), "reason": m.group(1),
                             "memory": program.memory()[0], "before": samples[-1] if samples else None})
                print(f"# web process ended at search {done}: {m.group(1)}", file=sys.stderr, flush=True)
        if program.proc.poll() is not None and not any(e["reason"] == PROGRAM_ENDED for e in ends):
            ends.append({"search": done, "queries": list(recent), "reason": PROGRAM_ENDED,
                         "memory": {}, "before": samples[-1] if samples else None})
        return ended

    # Ended early (Ctrl-C, or SIGTERM), the session reports what it has.
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    cut = False
    try:
        opened = session.open_map()
        print(f"# map open and answering: {opened if opened is None else round(opened, 1)} s after 打开地图",
              file=sys.stderr, flush=True)
        watch(0)
        shipped = any(SHIPPED in line for line in program.lines)
        sample(0)
        for done, query in enumerate(wanted, 1):
            t0 = time.monotonic()
            held, tries = session.search(query)
            search_seconds.append(time.monotonic() - t0)
            retyped[0] += tries - 1
            recent = (recent + [query])[-5:]
            if held != query:
                mistyped.append((query, held))
            if watch(done):
                # As a person would: any box closed, the map opened again.
                time.sleep(1)
                boxes.extend((done, [t]) for t in program.close_boxes())
                reopened.append(session.open_map())
                watch(done)
            if program.proc.poll() is not None:
                break
            if held != query:
                boxes.extend((done, [t]) for t in program.close_boxes())
            if done % EVERY == 0 or done == len(wanted):
                sample(done)
                checks.append(session.check())
                boxes.extend((done, [t]) for t in program.close_boxes())
                watch(done)
    except KeyboardInterrupt:
        cut = True
        shipped = any(SHIPPED in line for line in program.lines)
    finally:
        program.stop()
        keyboard.restore()
    elapsed = time.monotonic() - started

    # ---- table --------------------------------------------------------------
    print()
    print(f"Long session: {len(search_seconds):,} searches of the evaluation's table typed into 地名 and sent with "
          f"查询 (xdotool, {TYPE_DELAY_MS} ms between keys), {elapsed / 60:.1f} min; the page "
          f"{'shipped with the program' if shipped else 'at the site address (not the shipped one)'}"
          f"{f'; ended early, at {len(search_seconds):,} of {len(wanted):,}' if cut else ''}.")
    print()
    print("| figure | value |")
    print("|---|---|")
    print(f"| searches | {len(search_seconds):,} |")
    if search_seconds:
        print(f"| one search (地名 clicked, typed, read back, 查询), ms median / p95 | "
              f"{statistics.median(search_seconds) * 1000:.0f} / "
              f"{sorted(search_seconds)[int(0.95 * (len(search_seconds) - 1))] * 1000:.0f} |")
    print(f"| typed again (the box held other text at 查询) / still other text the second time | "
          f"{retyped[0]} / {len(mistyped)} |")
    print(f"| web process ends | {len(ends)} |")
    print(f"| message boxes shown | {sum(len(t) for _, t in boxes)} |")
    if reopened:
        print(f"| map opened again after an end, s to an answer | "
              f"{', '.join('never' if r is None else f'{r:.1f}' for r in reopened)} |")
    answered = [c for c in checks if c is not None]
    print(f"| known-place searches answered in the boxes | {len(answered)} of {len(checks)} |")
    if answered:
        print(f"| … search to boxes, ms median / max (the 1 Hz readout between) | "
              f"{statistics.median(answered):.0f} / {max(answered):.0f} |")
    readouts = sum(1 for line in program.lines if line.startswith("readout failed"))
    print(f"| readouts that failed (the 1 Hz timer, all session) | {readouts} |")
    print()
    for end in ends:
        mem = ", ".join(f"{k} {mib(v)}" for k, v in sorted(end["memory"].items()))
        before = end["before"]
        was = f"; at the sample of {before[0]:,} searches the web process {mib(web_kib(before[2]))}" if before else ""
        print(f"- web process end at search {end['search']:,}: {end['reason']}; the last searches "
              f"{' · '.join(end['queries'])}; memory then (MiB) {mem or 'not read'}{was}")
    for query, held in mistyped[:5]:
        print(f"- typed {query!r}, the box held {held!r}")
    for done, titles in boxes[:5]:
        print(f"- message box at search {done:,}: {' / '.join(titles)}")
    print()
    names = sorted({k for _, _, by_name, _ in samples for k in by_name})
    print("| searches | minutes | " + " | ".join(f"{n}, MiB" for n in names) + " | tree, MiB | web process pid |")
    print("|---" * (len(names) + 4) + "|")
    for done, at, by_name, web in samples:
        print(f"| {done:,} | {at / 60:.1f} | " + " | ".join(mib(by_name.get(n, 0)) for n in names) +
              f" | {mib(sum(by_name.values()))} | {web} |")
    webs = [web_kib(s[2]) for s in samples[1:]]
    if len(webs) > 1:
        print()
        print(f"Web process PSS after the first {samples[1][0]:,} searches: {mib(min(webs))}–{mib(max(webs))} MiB "
              f"(last {mib(webs[-1])}); the tree {mib(min(sum(s[2].values()) for s in samples[1:]))}–"
              f"{mib(max(sum(s[2].values()) for s in samples[1:]))} MiB.")

    if readout_file and os.path.exists(readout_file):
        print_readouts(readout_file)
    if KEEP_LOG:
        shutil.copyfile(program.log_path, KEEP_LOG)
    shutil.rmtree(program.root, ignore_errors=True)


if __name__ == "__main__":
    main()
