#!/usr/bin/python3
"""The evaluation table through the map page in a real WebKit view, offline.

    xvfb-run -a /usr/bin/python3 bench/search/run-view.py BUILT_SITE_DIR [--sample N] [--kind K]

Loads BUILT_SITE_DIR/map.html as the program does (load_alternate_html at the
program's address, its data files under talvoren://site/assets/, every other
request sent to a closed loopback port), then for each query only sets
#cityName, clicks #btn, waits for the page's search-done event (or for
#citylng/#citylat to change, at most --wait seconds) and reads #citylng and
#citylat. The answers go to out/answers-view.json and are judged by
judge.mjs, the same as the node runner's.
"""

import argparse
import json
import mimetypes
import os
import subprocess
import sys
import time

import gi

gi.require_version("Gtk", "4.0")
gi.require_version("WebKit", "6.0")
gi.require_version("Soup", "3.0")
from gi.repository import Gio, GLib, Gtk, Soup, WebKit  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
BASE_URI = "https://www.orvinta.example/YingYong/Pelorique/api.asp"
SCHEME = "talvoren"
ASSET_PREFIX = "talvoren://site/assets/"
CLOSED_PROXY = "http://127.0.0.1:9"

# One query, through the four elements. The search-done event tells a search
# that found nothing, or one that landed where the last one did, from a
# search still under way; its detail is read only for the label and for a
# flag that the answer is a guess (candidate / approximate). Besides the four
# elements the page's message (#msg, what a user reads beside the answer) and
# its candidate list (window.__candidates) are read, to tell an approximate
# answer and a listed one.
DRIVE = r"""
const box = (id) => document.getElementById(id);
const [name, btn, lng, lat] = ['cityName', 'btn', 'citylng', 'citylat'].map(box);
const before = [lng.value, lat.value];
return await new Promise((resolve) => {
  const t0 = performance.now();
  let done = false, timer = 0, poll = 0, detail = null;
  const finish = (how) => {
    if (done) return;
    done = true;
    clearTimeout(timer);
    clearInterval(poll);
    window.removeEventListener('search-done', onDone);
    const ms = performance.now() - t0;
    const r = detail?.result ?? null;
    const flag = (o) => !!(o && (o.loose || o.approximate || o.candidate || o.guess));
    const found = detail ? !!detail.found : how === 'changed';
    // What the page says beside an applied answer (大致位置：…) marks it approximate.
    const msg = box('msg');
    const said = found && msg && !msg.hidden ? msg.textContent.trim() : '';
    const listed = typeof window.__candidates === 'function' ? window.__candidates()
      : Array.isArray(detail?.candidates) ? detail.candidates : (r?.candidates ?? []);
    resolve({
      how, ms, lng: lng.value, lat: lat.value, found, said,
      guess: flag(r) || flag(detail) || !!said,
      label: r ? String(r.label ?? r.name ?? '') + (r.ctx && r.ctx !== r.label ? '（' + r.ctx + '）' : '') : '',
      candidates: (Array.isArray(listed) ? listed : []).slice(0, 10)
        .filter((c) => Number.isFinite(c?.lat) && Number.isFinite(c?.lng))
        .map((c) => ({ lat: c.lat, lng: c.lng, label: String(c.label ?? c.name ?? '') })),
    });
  };
  const onDone = (e) => { if (e.detail?.query === query.trim()) { detail = e.detail; finish('event'); } };
  window.addEventListener('search-done', onDone);
  // Without the event, a change of the boxes (read once more after a frame).
  poll = setInterval(() => {
    if (lng.value !== before[0] || lat.value !== before[1]) setTimeout(() => finish('changed'), 50);
  }, 25);
  timer = setTimeout(() => finish('timeout'), waitMs);
  name.value = query;
  btn.click();
});
"""


def parse_args():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("site", help="an output directory of site/build.mjs")
    p.add_argument("--sample", type=int, default=0, help="only N queries, spread over every kind (default: the whole table)")
    p.add_argument("--kind", help="only this kind")
    p.add_argument("--wait", type=float, default=3.0, help="seconds to wait for one answer")
    p.add_argument("--out", default=os.path.join(HERE, "out", "answers-view.json"))
    return p.parse_args()


def load_table():
    # table.mjs builds the table anew when it is older than its sources.
    subprocess.run(
        ["node", "-e", "import('./table.mjs').then((m) => m.loadTable())"], cwd=HERE, check=True
    )
    with open(os.path.join(HERE, "out", "table.json"), encoding="utf-8") as f:
        return json.load(f)


def sample(entries, n, kind):
    """Every k-th entry of each kind, so a sample keeps every kind (as run-node.mjs)."""
    idx = [i for i, e in enumerate(entries) if not kind or e["kind"] == kind]
    if not n or n >= len(idx):
        return idx
    by_kind = {}
    for i in idx:
        by_kind.setdefault(entries[i]["kind"], []).append(i)
    share = n / len(idx)
    out = []
    for lst in by_kind.values():
        want = max(1, round(len(lst) * share))
        out.extend(lst[(j * len(lst)) // want] for j in range(want))
    return sorted(out)


class Runner:
    def __init__(self, args, table, picked):
        self.args = args
        self.table = table
        self.picked = picked
        self.assets = os.path.join(os.path.abspath(args.site), "assets")
        self.answers = []
        self.pos = 0
        self.loop = GLib.MainLoop()
        self.failure = None
        self.started = 0.0
        self.deadline_source = 0

        # Nothing leaves the machine: an ephemeral session whose proxy is a closed port.
        self.session = WebKit.NetworkSession.new_ephemeral()
        proxy = WebKit.NetworkProxySettings.new(CLOSED_PROXY, None)
        self.session.set_proxy_settings(WebKit.NetworkProxyMode.CUSTOM, proxy)
        self.context = WebKit.WebContext()
        self.context.register_uri_scheme(SCHEME, self.serve)
        security = self.context.get_security_manager()
        security.register_uri_scheme_as_secure(SCHEME)
        security.register_uri_scheme_as_cors_enabled(SCHEME)
        self.view = WebKit.WebView(network_session=self.session, web_context=self.context)
        self.window = Gtk.Window(title="search evaluation", default_width=1000, default_height=700)
        self.window.set_child(self.view)
        # A web process that dies is started anew with the page, and the query asked again once.
        self.crashes = 0
        self.crashes_seen = 0
        self.retried = set()
        self.view.connect("web-process-terminated", self.on_terminated)
        self.window.present()
        self.served = 0
        self.refused = 0
        self.errors = 0

    # talvoren://site/assets/NAME from the built site, like the program.
    def serve(self, request):
        uri = request.get_uri()
        name = uri[len(ASSET_PREFIX):] if uri.startswith(ASSET_PREFIX) else ""
        ok = name and name[0].isalnum() and all(c.isalnum() or c in "._-" for c in name)
        path = os.path.join(self.assets, name) if ok else ""
        # The page's later script lies beside the page, and the program serves it among its data.
        if ok and not os.path.isfile(path) and name.endswith(".js"):
            path = os.path.join(self.args.site, name)
        if not ok or not os.path.isfile(path):
            self.refused += 1
            request.finish_error(GLib.Error.new_literal(Gio.io_error_quark(), "no such asset", Gio.IOErrorEnum.NOT_FOUND))
            return
        with open(path, "rb") as f:
            data = GLib.Bytes.new(f.read())
        kind = mimetypes.guess_type(name)[0] or "application/octet-stream"
        if name.endswith(".gz"):
            kind = "application/gzip"
        stream = Gio.MemoryInputStream.new_from_bytes(data)
        response = WebKit.URISchemeResponse.new(stream, data.get_size())
        response.set_status(200, None)
        response.set_content_type(kind)
        headers = Soup.MessageHeaders.new(Soup.MessageHeadersType.RESPONSE)
        headers.set_content_type(kind, None)
        headers.append("Access-Control-Allow-Origin", "*")
        response.set_http_headers(headers)
        request.finish_with_response(response)
        self.served += 1

    def load(self):
        with open(os.path.join(self.args.site, "map.html"), encoding="utf-8") as f:
            html = f.read()
        self.view.load_alternate_html(html, BASE_URI, BASE_URI)
        self.ready_tries = 0
        GLib.timeout_add(200, self.wait_ready)

    def on_terminated(self, view, reason):
        self.crashes += 1
        print(f"  web process ended ({reason.value_nick}) at query {self.pos}", file=sys.stderr, flush=True)

    def run(self):
        self.load()
        # A bound on the whole run: a query gets its wait and a second more.
        limit = 60 + len(self.picked) * (self.args.wait + 1)
        self.deadline_source = GLib.timeout_add_seconds(int(limit), self.give_up)
        self.loop.run()
        if self.failure:
            raise SystemExit(self.failure)

    def give_up(self):
        self.failure = f"gave up after {len(self.answers)} of {len(self.picked)} queries"
        self.loop.quit()
        return False

    def wait_ready(self):
        self.ready_tries += 1
        if self.ready_tries > 150:  # 30 s
            self.failure = "the map page did not get ready in 30 s"
            self.loop.quit()
            return False
        self.view.evaluate_javascript("window.__mapReady === true", -1, None, None, None, self.on_ready)
        return False

    def on_ready(self, view, result):
        try:
            ready = view.evaluate_javascript_finish(result).to_boolean()
        except GLib.Error:
            ready = False
        if ready:
            self.next()
        else:
            GLib.timeout_add(200, self.wait_ready)

    def next(self):
        if self.pos >= len(self.picked):
            self.loop.quit()
            return
        i = self.picked[self.pos]
        q = self.table["entries"][i]["q"]
        args = GLib.Variant("a{sv}", {"query": GLib.Variant("s", q), "waitMs": GLib.Variant("d", self.args.wait * 1000)})
        self.view.call_async_javascript_function(DRIVE, -1, args, None, None, None, self.on_answer, i)

    def on_answer(self, view, result, i):
        try:
            value = json.loads(view.call_async_javascript_function_finish(result).to_json(0))
        except GLib.Error as e:
            # The call may fail before the view says its web process ended: look again in a second.
            value = {"how": "error", "found": False, "error": str(e)}
            GLib.timeout_add(1000, self.record, i, value)
            return
        self.record(i, value)

    def record(self, i, value):
        entry = self.table["entries"][i]
        ms = value.get("ms")
        answer = {"i": i, "q": entry["q"], "ms": ms if isinstance(ms, (int, float)) and ms == ms else None, "how": value.get("how")}
        if value.get("error") and i not in self.retried and self.crashes > self.crashes_seen:
            self.crashes_seen = self.crashes
            self.retried.add(i)
            if self.crashes > 5:
                self.failure = "the web process ended more than 5 times"
                self.loop.quit()
                return False
            self.load()
            return False
        if value.get("error"):
            answer["error"] = value["error"]
            self.errors += 1
            if self.errors <= 3:
                print(f"  {entry['q']}: {value['error']}", file=sys.stderr, flush=True)
        lng, lat = value.get("lng"), value.get("lat")
        try:
            lng, lat = float(lng), float(lat)
        except (TypeError, ValueError):
            lng = lat = None
        answer["candidates"] = value.get("candidates", [])
        if value.get("found") and lng is not None:
            answer.update(found=True, guess=bool(value.get("guess")), said=value.get("said", ""),
                          lat=lat, lng=lng, label=value.get("label", ""))
        else:
            answer["found"] = False
        self.answers.append(answer)
        self.pos += 1
        if self.pos % 1000 == 0:
            print(f"  {self.pos} / {len(self.picked)}", file=sys.stderr, flush=True)
        self.next()
        return False


def main():
    args = parse_args()
    table = load_table()
    picked = sample(table["entries"], args.sample, args.kind)
    Gtk.init()
    runner = Runner(args, table, picked)
    t0 = time.monotonic()
    runner.run()
    secs = time.monotonic() - t0
    timeouts = sum(1 for a in runner.answers if a.get("how") == "timeout")
    title = (
        f"view runner: {len(runner.answers)} queries of {len(table['entries'])}, site {os.path.abspath(args.site)}, "
        f"{secs:.0f} s; {runner.served} assets served, {runner.refused} refused, {timeouts} waits ran out, {runner.errors} errors, {runner.crashes} web process restarts"
    )
    os.makedirs(os.path.dirname(args.out), exist_ok=True)
    with open(args.out, "w", encoding="utf-8") as f:
        json.dump({"title": title, "answers": runner.answers}, f, ensure_ascii=False)
    sys.stdout.flush()
    subprocess.run(["node", os.path.join(HERE, "judge.mjs"), args.out], check=True)


if __name__ == "__main__":
    main()
