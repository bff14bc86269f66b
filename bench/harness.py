#!/usr/bin/env python3
"""Start-up, memory and idle figures for the program, the floor and the
browser on the same page, served from loopback. Prints a table; never fails
on a figure. Driven by bench/run; see bench/README.md."""

import base64
import hashlib
import http.server
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

PORT = int(os.environ.get("BENCH_PORT", "18765"))
ROUNDS = int(os.environ.get("BENCH_ROUNDS", "5"))
IDLE_SECONDS = int(os.environ.get("BENCH_IDLE_SECONDS", "60"))
IDLE_ROUNDS = int(os.environ.get("BENCH_IDLE_ROUNDS", "1"))
SETTLE = float(os.environ.get("BENCH_SETTLE_SECONDS", "3"))
# A person presses 打开地图 some time after the window appears; what a
# program prepares meanwhile counts, as it would for them.
CLICK_PAUSE = float(os.environ.get("BENCH_CLICK_PAUSE_SECONDS", "1"))
MAP_PATH = "/YingYong/Pelorique/api.asp"
# Button_LoadMap: page origin (4,27) + GroupBox2 (0,521) + (26,20), 75x25.
CLICK_X, CLICK_Y = 4 + 0 + 26 + 37, 27 + 521 + 20 + 12

# Once the map is drawn and the page has loaded: two searches through the
# page's own search (the first one reads the search data), the second once
# the map has come to rest from the first (as a person types the next one),
# then the timings.
BEACON = (
    "(()=>{let sent=false;const ask=async(q)=>{const t0=performance.now();"
    "await window.__search(q);return performance.now()-t0;};"
    "const rest=()=>new Promise(r=>{const m=window.__map;if(!m)return r();"
    "m.once('moveend',()=>setTimeout(r,200));setTimeout(r,3000);});"
    "const send=async()=>{const t=window.__timings;"
    "if(sent||!t||t.load==null||t.drawn==null)return;sent=true;t.nav=performance.timeOrigin;"
    "try{t.first_search=await ask('北京');await rest();t.later_search=await ask('London');}catch(e){}"
    "fetch('/timings',{method:'POST',body:JSON.stringify(t),keepalive:true});};"
    "addEventListener('load',()=>setTimeout(send,0));"
    "addEventListener('map-drawn',()=>setTimeout(send,0));})();"
)
ASSET_BASE = "talvoren://site/assets/"
ASSET_PATH = "/assets/"
ASSET_NAME = re.compile(r"^[A-Za-z0-9][A-Za-z0-9._-]*$")
# The map page's later script, written beside map.html and served by the
# program among its assets (site/src/page/later.js).
LATER_SCRIPT = "map-more.js"


def served_page(path):
    """The built page plus the beacon; its CSP lets the beacon run and post
    to us, and keeps the tile probe off the network (loopback only). The
    page's data files come from us too (a browser has no program scheme),
    for every subject alike."""
    html = open(path, encoding="utf-8").read().replace(ASSET_BASE, ASSET_PATH)
    meta = re.search(r'<meta http-equiv="Content-Security-Policy" content="([^"]*)">', html)
    policy = meta.group(1)
    # The page's own script changed with its data address: hash it anew.
    scripts = re.findall(r"<script>(.*?)</script>", html, re.S) + [BEACON]
    hashes = " ".join(f"'sha256-{base64.b64encode(hashlib.sha256(s.encode()).digest()).decode()}'" for s in scripts)
    # The later script comes from us too, as the data files do.
    policy = re.sub(r"script-src [^;]*", f"script-src {hashes} 'self'", policy)
    policy = re.sub(r"connect-src [^;]*", "connect-src 'self'", policy)
    policy = policy.replace(" https://tile.openstreetmap.org", "")
    tag = f'<meta http-equiv="Content-Security-Policy" content="{policy}">'
    return html.replace(meta.group(0), tag + f"\n<script>{BEACON}</script>", 1).encode()


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, page, assets, scripts=None):
        self.page = page
        self.assets = assets
        self.scripts = scripts or {}
        self.timings = None
        self.arrived = threading.Event()
        super().__init__(("127.0.0.1", PORT), Handler)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        path = self.path.split("?")[0]
        name = path[len(ASSET_PATH):] if path.startswith(ASSET_PATH) else None
        if path == MAP_PATH:
            self.answer("text/html; charset=utf-8", self.server.page)
        elif name in self.server.scripts:
            self.answer("text/javascript; charset=utf-8", self.server.scripts[name])
        elif name and ASSET_NAME.match(name) and os.path.isfile(os.path.join(self.server.assets, name)):
            with open(os.path.join(self.server.assets, name), "rb") as f:
                self.answer("application/octet-stream", f.read())
        else:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()

    def answer(self, content_type, body):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0") or 0))
        if self.path == "/timings":
            try:
                self.server.timings = json.loads(body)
                self.server.arrived.set()
            except ValueError:
                pass
        self.send_response(204)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.end_headers()


# ---- /proc ------------------------------------------------------------------

TICK = os.sysconf("SC_CLK_TCK")


def proc_stats():
    stats = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            line = open(f"/proc/{entry}/stat").read()
        except OSError:
            continue
        rest = line[line.rfind(")") + 2 :].split()
        stats[int(entry)] = (int(rest[1]), (int(rest[11]) + int(rest[12])) / TICK)
    return stats


def tree(root):
    stats = proc_stats()
    pids = [root]
    for pid in pids:
        pids.extend(p for p, (ppid, _) in stats.items() if ppid == pid)
    return pids, stats


def tree_cpu(root):
    pids, stats = tree(root)
    return {p: stats[p][1] for p in pids if p in stats}


def cpu_between(before, after):
    return sum(t - before.get(p, 0.0) for p, t in after.items())


def tree_pss_kib(root):
    total = 0
    for pid in tree(root)[0]:
        try:
            for line in open(f"/proc/{pid}/smaps_rollup"):
                if line.startswith("Pss:"):
                    total += int(line.split()[1])
                    break
        except OSError:
            pass
    return total


def stop_tree(root):
    pids = tree(root)[0]
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in reversed(pids):
            try:
                os.kill(pid, sig)
            except OSError:
                pass
        deadline = time.time() + 5
        while time.time() < deadline and any(os.path.exists(f"/proc/{p}") and not zombie(p) for p in pids):
            time.sleep(0.05)


def zombie(pid):
    try:
        return open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


# ---- one run ----------------------------------------------------------------


class Subject:
    def __init__(self, key, label, argv, env=None, click=True):
        self.key, self.label, self.argv, self.env, self.click = key, label, argv, env or {}, click


def run_once(server, subject, bindir, idle_seconds=0):
    """Start, wait for the window, press 打开地图, wait for the page's
    timings, then memory and (optionally) idle CPU. Times in ms from the
    moment just before the spawn."""
    server.timings = None
    server.arrived.clear()
    watch = subprocess.Popen([f"{bindir}/bench_mapwatch", "0", "60"], stdout=subprocess.PIPE, text=True)
    watch.stdout.readline()  # ready
    env = dict(os.environ, **subject.env)
    start = time.time() * 1000
    proc = subprocess.Popen(subject.argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    result = {}
    try:
        # Any top-level window mapped from now on is the subject's.
        out = watch.communicate(timeout=60)[0].split()
        if not out:
            raise RuntimeError("no window")
        result["mapped"] = float(out[0]) - start
        result["size"] = f"{out[2]}x{out[3]}"
        wid = out[1]
        if subject.click:
            time.sleep(CLICK_PAUSE)
            result["click"] = time.time() * 1000 - start
            subprocess.run(["xdotool", "mousemove", "--window", str(int(wid, 16)), str(CLICK_X), str(CLICK_Y),
                            "click", "1"], check=False)
        if not server.arrived.wait(90):
            raise RuntimeError("no timings")
        t = server.timings
        result["load"] = t["load"] - start
        result["drawn"] = t["drawn"] - start
        # The coarse world's frame; a page without one has only the drawn map.
        result["first"] = (t.get("first") or t["drawn"]) - start
        result["nav_first"] = result["first"] + start - t["nav"]
        result["nav_drawn"] = t["drawn"] - t["nav"]
        result["first_search"] = t.get("first_search")
        result["later_search"] = t.get("later_search")
        time.sleep(SETTLE)
        result["pss"] = tree_pss_kib(proc.pid) / 1024
        if idle_seconds:
            before = tree_cpu(proc.pid)
            time.sleep(idle_seconds)
            after = tree_cpu(proc.pid)
            result["idle"] = cpu_between(before, after) / idle_seconds * 100
            result["pss_idle"] = tree_pss_kib(proc.pid) / 1024
    except (RuntimeError, subprocess.TimeoutExpired) as error:
        print(f"# {subject.label}: {error}", file=sys.stderr)
        watch.kill()
        result = None
    finally:
        stop_tree(proc.pid)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            pass
    return result


# ---- table ------------------------------------------------------------------


def fmt(values, unit=""):
    values = [v for v in values if v is not None]
    if not values:
        return "–"
    med = statistics.median(values)
    if len(values) == 1:
        return f"{med:.1f}{unit}"
    return f"{med:.1f} [{min(values):.1f}–{max(values):.1f}]"


def ratios(rounds, a, b, field):
    """Ratio a/b within each round, so slow and quiet rounds compare alike."""
    out = []
    for r in rounds:
        if r.get(a) and r.get(b) and r[b].get(field):
            out.append(r[a][field] / r[b][field])
    return out


def main():
    bindir, program, page_file = sys.argv[1], sys.argv[2], sys.argv[3]
    readout_file = sys.argv[4] if len(sys.argv) > 4 else None
    later_file = os.path.join(os.path.dirname(page_file), LATER_SCRIPT)
    scripts = {}
    if os.path.exists(later_file):
        scripts[LATER_SCRIPT] = open(later_file, encoding="utf-8").read().replace(ASSET_BASE, ASSET_PATH).encode()
    server = Server(served_page(page_file), os.path.join(os.path.dirname(page_file), "assets"), scripts)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    profiles = []

    def chromium():
        profile = tempfile.mkdtemp(prefix="bench-chromium-")
        profiles.append(profile)
        return ["chromium", f"--app=http://127.0.0.1:{PORT}{MAP_PATH}", f"--user-data-dir={profile}",
                "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--window-size=699,666", "--window-position=0,0", "--password-store=basic"]

    url = f"http://127.0.0.1:{PORT}{MAP_PATH}"
    subjects = {
        "program": lambda: Subject("program", "program", [program]),
        "floor_same": lambda: Subject("floor_same", "floor, program's settings",
                                      [f"{bindir}/bench_floor", "--program-settings", url]),
        "floor_default": lambda: Subject("floor_default", "floor, defaults", [f"{bindir}/bench_floor", url]),
        "chromium": lambda: Subject("chromium", "chromium --app", chromium(), click=False),
    }
    # BENCH_SUBJECTS=program,floor_same runs only those (the default: all four).
    wanted = os.environ.get("BENCH_SUBJECTS", "").split(",")
    order = [key for key in subjects if key in wanted] or list(subjects)
    try:
        print(f"# warm-up, then {ROUNDS} start-up rounds and {IDLE_ROUNDS} idle rounds of {IDLE_SECONDS} s",
              file=sys.stderr)
        for key in order:
            run_once(server, subjects[key](), bindir)
        rounds = []
        for n in range(ROUNDS):
            # A B C D, the next round the other way round.
            keys = order if n % 2 == 0 else list(reversed(order))
            r = {key: run_once(server, subjects[key](), bindir) for key in keys}
            print(f"# round {n + 1}: " + ", ".join(
                f"{k} first {v['first']:.0f} drawn {v['drawn']:.0f} ms, {v['pss']:.0f} MiB" if v else f"{k} failed"
                for k, v in r.items()),
                file=sys.stderr)
            rounds.append(r)
        idle_rounds = []
        for n in range(IDLE_ROUNDS):
            keys = order if n % 2 == 0 else list(reversed(order))
            r = {key: run_once(server, subjects[key](), bindir, IDLE_SECONDS) for key in keys}
            print("# idle round %d: " % (n + 1) + ", ".join(
                f"{k} {v['idle']:.2f} %" if v else f"{k} failed" for k, v in r.items()), file=sys.stderr)
            idle_rounds.append(r)
    finally:
        server.shutdown()
        for profile in profiles:
            shutil.rmtree(profile, ignore_errors=True)

    def col(rs, key, field):
        return [r[key][field] for r in rs if r.get(key) and r[key].get(field) is not None]

    def derived(rs, key, start, end):
        return [r[key][end] - r[key][start] for r in rs if r.get(key) and r[key].get(start) is not None]

    # Drawn from start, less the harness's own pause between seeing the
    # window and clicking (chromium loads without a click).
    for rs in (rounds, idle_rounds):
        for r in rs:
            for key, v in r.items():
                if v:
                    gap = v["click"] - v["mapped"] if "click" in v else 0
                    v["ready"] = v["drawn"] - gap
                    v["click_load"] = v["load"] - v["click"] if "click" in v else None
                    v["click_drawn"] = v["drawn"] - v["click"] if "click" in v else None
                    v["click_first"] = v["first"] - v["click"] if "click" in v else None
                    v["ready_first"] = v["first"] - gap

    assets_dir = server.assets
    names = sorted(os.listdir(assets_dir)) if os.path.isdir(assets_dir) else []
    print()
    print("| map page | bytes |")
    print("|---|---|")
    print(f"| parsed at open (map.html) | {os.path.getsize(page_file):,} |")
    if os.path.exists(later_file):
        print(f"| read after the first frame ({LATER_SCRIPT}) | {os.path.getsize(later_file):,} |")
    world = os.path.join(assets_dir, "world-50m.bin")
    if os.path.exists(world):
        first = "after the first frame" if os.path.exists(later_file) else "before the first draw"
        print(f"| read {first} (world-50m.bin, on the map's plane) | {os.path.getsize(world):,} |")
    total = sum(os.path.getsize(os.path.join(assets_dir, n)) for n in names)
    print(f"| data files in the program, read on demand ({len(names)}) | {total:,} |")
    print()
    print(f"Rounds: {ROUNDS} start-up (after a warm-up, order alternating), {IDLE_ROUNDS} idle of {IDLE_SECONDS} s; "
          "median [min–max]; ratios taken within each round.")
    print()
    labels = {"program": "program", "floor_same": "floor (program's settings)", "floor_default": "floor (defaults)",
              "chromium": "chromium --app"}
    header = ["figure"] + [labels[k] for k in order] + ["program / floor same", "program / chromium", "goal"]
    rows = []

    def row(name, field, rs=rounds, goal="", floor_goal=None, chrome_goal=None, at_most=None):
        cells = [name] + [fmt(col(rs, k, field)) for k in order]
        rf = ratios(rs, "program", "floor_same", field)
        rc = ratios(rs, "program", "chromium", field)
        verdicts = []
        cells.append(fmt(rf) if rf else "–")
        cells.append(fmt(rc) if rc else "–")
        if floor_goal and rf:
            verdicts.append(f"≤{floor_goal}x floor: " + ("met" if statistics.median(rf) <= floor_goal else "missed"))
        if chrome_goal and rc:
            verdicts.append(f"≤{chrome_goal}x chromium: " + ("met" if statistics.median(rc) <= chrome_goal else "missed"))
        values = col(rs, "program", field)
        if at_most and values:
            verdicts.append(f"≤{at_most} ms: " + ("met" if statistics.median(values) <= at_most else "missed"))
        cells.append("; ".join(verdicts) or goal)
        rows.append(cells)

    row("window mapped, ms from start", "mapped", floor_goal=1.10)
    row("打开地图 → load event, ms", "click_load", floor_goal=1.10)
    row("打开地图 → first frame, ms", "click_first")
    row("打开地图 → map drawn, ms", "click_drawn", floor_goal=0.5, at_most=600)
    row("navigation → first frame, ms", "nav_first")
    row("navigation → map drawn, ms", "nav_drawn")
    row("start → load event, ms", "load")
    row("start → first frame, ms (less click pause)", "ready_first")
    row("start → map drawn, ms (less click pause)", "ready", chrome_goal=0.6)
    row("first search answer, ms (北京, after the map is drawn)", "first_search")
    row("later search answer, ms (London, the map at rest)", "later_search", goal="≤300 ms (program)" + (
        ": " + ("met" if statistics.median(col(rounds, "program", "later_search")) <= 300 else "missed")
        if col(rounds, "program", "later_search") else ""))
    row("PSS, whole tree, map open, MiB", "pss", floor_goal=1.0, chrome_goal=0.75)
    idle_goal = ""
    idle_prog = col(idle_rounds, "program", "idle")
    if idle_prog:
        idle_goal = "≤0.5 % (program, poll on): " + ("met" if statistics.median(idle_prog) <= 0.5 else "missed")
    row(f"idle CPU over {IDLE_SECONDS} s, % of a core", "idle", idle_rounds, goal=idle_goal)
    row("PSS after idle, MiB", "pss_idle", idle_rounds)
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for cells in rows:
        print("| " + " | ".join(cells) + " |")

    if readout_file and os.path.exists(readout_file):
        results = {}
        for line in open(readout_file):
            if line.startswith("RESULT "):
                _, key, value = line.split()
                results.setdefault(key, []).append(float(value))
        frame = 1000 / 60

        def r(key):
            return fmt(results.get(key, []))

        def med(key):
            values = results.get(key)
            return statistics.median(values) if values else None

        print()
        print("In-process, the real Form1 (bench_readout):")
        print()
        print("| figure | value | goal |")
        print("|---|---|---|")
        p95, mx = med("latency_p95_ms"), med("latency_max_ms")
        print(f"| readout latency, changes seen / missed | {r('latency_changes')} / {r('latency_missed')} | |")
        print(f"| readout latency median, ms | {r('latency_median_ms')} | |")
        print(f"| readout latency p95, ms | {r('latency_p95_ms')} | < 1000: "
              f"{'met' if p95 is not None and p95 < 1000 else 'missed'} |")
        print(f"| readout latency max, ms | {r('latency_max_ms')} | ≤ {1000 + frame:.1f}: "
              f"{'met' if mx is not None and mx <= 1000 + frame else 'missed'} |")
        print(f"| idle, map open, timer off, % of a core | {r('tick_idle_percent')} | |")
        poll = med("tick_poll_percent")
        print(f"| idle, map open, 1 Hz timer, % of a core | {r('tick_poll_percent')} | ≤ 0.5: "
              f"{'met' if poll is not None and poll <= 0.5 else 'missed'} |")
        print(f"| CPU per readout tick, ms (whole tree) | {r('tick_cost_ms')} | |")
        for key in sorted(results):
            if key.startswith("tick_cost_") and key != "tick_cost_ms":
                print(f"| … of which {key[len('tick_cost_'):-3]}, ms | {r(key)} | |")
        print(f"| readout round trip, back to back, ms | {r('readout_roundtrip_ms')} | |")
        print(f"| PSS, map open, MiB | {fmt([v / 1024 for v in results.get('pss_open_kib', [])])} | |")
        for key in sorted((k for k in results if k.startswith("pss_after_")), key=lambda k: int(k[10:-4])):
            n = key[len("pss_after_"):-4]
            print(f"| PSS after {int(n):,} readouts, MiB | {fmt([v / 1024 for v in results[key]])} | |")
        growth = med("pss_growth_per_1000_kib")
        first = int(med("pss_slope_from") or 0)
        print(f"| PSS growth per 1,000 readouts, KiB (slope from {first:,} on) | {r('pss_growth_per_1000_kib')} | "
              f"≤ 0 KiB (no growth): {'met' if growth is not None and growth <= 0 else 'missed'} |")


if __name__ == "__main__":
    main()
