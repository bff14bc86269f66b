// In-process figures for the readout, with the real Form1: latency from a
// value change in the page to the new text in Edit_citylng (the 1 Hz timer
// path), the CPU cost of one readout tick, and memory over many readouts.
// Prints "RESULT key value" lines; never fails on a figure.
#include "bridge/MapPage.h"
#include "FixtureServer.h"
#include "ProcTree.h"
#include "app/Startup.h"
#include "bridge/Site.h"
#include "toolkit/Application.h"
#include "toolkit/GObjectPtr.h"
#include "ui/Unit1.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using toolkit::Application;

namespace {

// An empty variable counts as unset; text that is not a number becomes 0, not the fallback.
int EnvInt(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

void Result(const std::string& key, double value) { std::printf("RESULT %s %.3f\n", key.c_str(), value); }

// Runs the main loop until `condition` holds, blocking between events; a
// 50 ms wake-up keeps the bound honest.
bool WaitUntil(const std::function<bool()>& condition, double seconds)
{
    // The monotonic clock is in microseconds and does not jump when the wall clock is set.
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * G_USEC_PER_SEC);
    const guint wake = g_timeout_add(50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool held = true;
    while (!condition()) {
        if (g_get_monotonic_time() >= deadline) {
            held = false;
            break;
        }
        // Blocks until some source is ready. The wake-up source guarantees that this happens
        // within about 50 ms, so the deadline is looked at even when nothing else goes on.
        g_main_context_iteration(nullptr, TRUE);
    }
    g_source_remove(wake);
    return held;
}

// Lets the main loop run for `seconds` with no wake-up of its own, so idle
// figures are the program's.
void Pump(double seconds)
{
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // The callback removes its own source after quitting the loop, so nothing refers to the loop
    // once it is released below. Fractions work to the millisecond: 1.5 becomes 1500.
    g_timeout_add(static_cast<guint>(seconds * 1000), [](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
    }, loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
}

// Evaluates `script` in the page's own world; returns its value as text.
std::string EvalInPage(const std::string& script)
{
    struct Reply {
        bool done = false;
        std::string text;
    } reply;
    // The null world name means the page's own script world, where variables such as
    // window.__changes are visible. The answer arrives through the main loop, which WaitUntil
    // turns below.
    webkit_web_view_evaluate_javascript(
        WEBKIT_WEB_VIEW(Form1->WebBrowser1), script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* r = static_cast<Reply*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (error) {
                // An error becomes ordinary text, so callers that compare the answer with "true"
                // take it as not yet.
                r->text = std::string("error: ") + error->message;
                g_error_free(error);
            } else {
                // The string is a new allocation and the value a reference owned here; both are
                // released after the copy.
                char* text = jsc_value_to_string(value);
                r->text = text;
                g_free(text);
                g_object_unref(value);
            }
            r->done = true;
        },
        &reply);
    WaitUntil([&] { return reply.done; }, 30);
    return reply.text;
}

// Connects before calling `navigate`, so a completion that comes at once is still counted. It
// returns at the first completed document or after 30 seconds.
void LoadAndWait(const std::function<void()>& navigate)
{
    int completed = 0;
    const gulong handler = g_signal_connect_swapped(Form1->WebBrowser1, "document-complete",
                                                    G_CALLBACK(+[](int* count) { ++*count; }), &completed);
    navigate();
    WaitUntil([&] { return completed > 0; }, 30);
    g_signal_handler_disconnect(Form1->WebBrowser1, handler);
}

// Picks an existing value by rounding the rank, without interpolation: for four values and p 0.5,
// 0.5 * 3 + 0.5 is 2, the third smallest. The copy is sorted, so the caller's order stays.
double Percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5));
    return values[index];
}

// A page that changes citylng at random moments and keeps when it did.
std::string ChangingPage(int changes, int gapMin, int gapMax)
{
    std::ostringstream page;
    // Each change gets a longitude of its own, 100.000001, then 100.000002, so a text seen in the
    // edit identifies one change. The moment kept is timeOrigin plus now, milliseconds since the
    // epoch, which can be set against the wall clock in this process. The next change is scheduled
    // only after the previous one is made.
    page << R"(<!doctype html><meta charset="utf-8"><title>readout</title>
<input id="citylng" readonly value=""><input id="citylat" readonly value="">
<script>
window.__changes = [];
window.__done = false;
let n = 0;
function next() {
  if (n >= )" << changes << R"() { window.__done = true; return; }
  setTimeout(() => {
    n++;
    const v = (100 + n / 1e6).toFixed(6);
    document.getElementById('citylng').value = v;
    document.getElementById('citylat').value = (30 + n / 1e6).toFixed(6);
    window.__changes.push(v + ' ' + (performance.timeOrigin + performance.now()));
    next();
  }, )" << gapMin << " + Math.random() * " << (gapMax - gapMin) << R"();
}
next();
</script>)";
    return page.str();
}

// Pairs two logs: the page's list of value and change moment, and this process's list of text and
// moment shown. The latency of a change is the difference for the same value.
void MeasureLatency(testing_support::FixtureServer& server)
{
    const int changes = EnvInt("BENCH_CHANGES", 100);
    // Gaps run from 1100 to 2100 ms, longer than the 1 s timer period, so that a tick can fall on
    // each value before the next replaces it.
    server.Page("/changing.html", ChangingPage(changes, 1100, 2100));
    std::map<std::string, gint64> seen;  // text -> first moment shown
    const gulong handler = g_signal_connect(Form1->Edit_citylng, "changed",
                                            G_CALLBACK(+[](GtkEditable* edit, std::map<std::string, gint64>* log) {
                                                // emplace keeps the first moment of a text and
                                                // ignores later ones. The wall clock is used here
                                                // because the page's moments are wall-clock times
                                                // too.
                                                log->emplace(gtk_editable_get_text(edit), g_get_real_time());
                                            }),
                                            &seen);
    g_object_set(Form1->Timer1, "enabled", TRUE, nullptr);
    LoadAndWait([&] { Form1->Browser().Navigate(server.Url("/changing.html")); });
    // Allows 2.5 s for each change, above the longest gap, plus 30 s: 280 s for 100 changes. Each
    // check is itself a script run in the page.
    WaitUntil([] { return EvalInPage("String(window.__done)") == "true"; }, changes * 2.5 + 30);
    Pump(1.5);  // the last change's readout
    g_signal_handler_disconnect(Form1->Edit_citylng, handler);
    // One change a line, value and moment parted by a space, which the stream extraction below
    // reads as pairs.
    std::istringstream lines(EvalInPage("window.__changes.join('\\n')"));
    std::vector<double> latencies;
    std::string value;
    double changedAt = 0;
    int missed = 0;
    while (lines >> value >> changedAt) {
        auto hit = seen.find(value);
        if (hit == seen.end()) {
            // The value never appeared in the edit. It is counted apart and does not enter the
            // percentiles.
            ++missed;
            continue;
        }
        // The moment shown is in microseconds and the page's in milliseconds, hence the division.
        latencies.push_back(hit->second / 1000.0 - changedAt);
    }
    Result("latency_changes", static_cast<double>(latencies.size() + missed));
    Result("latency_missed", missed);
    Result("latency_median_ms", Percentile(latencies, 0.5));
    Result("latency_p95_ms", Percentile(latencies, 0.95));
    // With no latencies the end iterator must not be dereferenced, so 0 is reported.
    Result("latency_max_ms", latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end()));
    Result("latency_min_ms", latencies.empty() ? 0 : *std::min_element(latencies.begin(), latencies.end()));
}

// Serves the given file as the map page and opens it through the form's own button handler. The
// page and the site are set before the click, because the load starts there.
void OpenMap(testing_support::FixtureServer& server, const std::string& mapFile)
{
    std::ifstream in(mapFile, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    server.Page(bridge::kMapPagePath, std::move(html));
    bridge::SetSite({"http", "www." + server.HostPort()});
    LoadAndWait([] { Form1->Button_LoadMapClick(nullptr); });
    // A completed document is not yet a usable map, so this waits up to 60 s more for the page's
    // own flag. While the flag is undefined the comparison gives "false".
    WaitUntil([] { return EvalInPage("String(window.__mapReady === true)") == "true"; }, 60);
}

// `divisor` is the number of events the seconds are spread over and must not be 0.
void PrintCpuByName(const std::string& prefix, const std::map<std::string, double>& byName, double divisor)
{
    for (const auto& [name, seconds] : byName) {
        std::string key = name;
        // RESULT lines are split at spaces, so each character other than an ASCII letter or digit
        // becomes an underscore.
        std::replace_if(key.begin(), key.end(), [](char c) { return !g_ascii_isalnum(c); }, '_');
        Result(prefix + key + "_ms", seconds * 1000 / divisor);
    }
}

// Idle with the timer off against idle with the 1 Hz timer, alternating.
void MeasureTickCost()
{
    const int seconds = EnvInt("BENCH_TICK_SECONDS", 20);
    const int rounds = EnvInt("BENCH_TICK_ROUNDS", 2);
    int ticks = 0;
    // A tick is counted as a click signalled by this button while the timer is on.
    const gulong handler = g_signal_connect_swapped(Form1->Button_GetLL, "clicked",
                                                    G_CALLBACK(+[](int* count) { ++*count; }), &ticks);
    const pid_t self = getpid();
    int frames = 0;
    // The clock belongs to a realised window; main waits for the window to be mapped before a
    // phase runs.
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(Form1->Window()));
    const gulong painted = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* count) { ++*count; }),
                                                    &frames);
    int idleFrames = 0, pollFrames = 0;
    double idleCpu = 0, pollCpu = 0;
    int pollTicks = 0;
    std::map<std::string, double> idleByName, pollByName, idleThreads, pollThreads;
    for (int round = 0; round < rounds; ++round) {
        // Taking both states in every round spreads a slow drift of the machine over the two sums
        // instead of charging it to one.
        for (bool poll : {false, true}) {
            g_object_set(Form1->Timer1, "enabled", poll, nullptr);
            Pump(2);  // let the switch settle
            // The counters run on through settling and idle spans, so each window works with
            // differences from its own start.
            const int ticksBefore = ticks;
            const int framesBefore = frames;
            const auto before = bench::SampleTree(self, false);
            const auto threadsBefore = bench::ThreadCpu(self);
            Pump(seconds);
            const auto after = bench::SampleTree(self, false);
            for (const auto& [name, s] : bench::ThreadDelta(threadsBefore, bench::ThreadCpu(self)))
                (poll ? pollThreads : idleThreads)[name] += s;
            double cpu = 0;
            for (const auto& [name, s] : bench::CpuByName(before, after)) {
                cpu += s;
                (poll ? pollByName : idleByName)[name] += s;
            }
            (poll ? pollCpu : idleCpu) += cpu;
            // Clicks in the idle windows are not counted, since the cost is divided by the ticks
            // of the polled windows.
            if (poll) pollTicks += ticks - ticksBefore;
            (poll ? pollFrames : idleFrames) += frames - framesBefore;
        }
    }
    g_object_set(Form1->Timer1, "enabled", FALSE, nullptr);
    // Both handlers point at counters on this stack frame and must go before it does.
    g_signal_handler_disconnect(Form1->Button_GetLL, handler);
    g_signal_handler_disconnect(clock, painted);
    Result("tick_idle_frames", idleFrames);
    Result("tick_poll_frames", pollFrames);
    // All measured seconds of one state: 20 s in 2 rounds give 40, so 0.4 s of CPU is 1 percent of
    // one core.
    const double span = static_cast<double>(seconds) * rounds;
    Result("tick_idle_percent", idleCpu / span * 100);
    Result("tick_poll_percent", pollCpu / span * 100);
    Result("tick_count", pollTicks);
    // What polling adds, per tick: 1.2 s against 0.4 s over 40 ticks is 20 ms. Without ticks 0 is
    // reported rather than dividing by zero.
    Result("tick_cost_ms", pollTicks ? (pollCpu - idleCpu) * 1000 / pollTicks : 0);
    std::map<std::string, double> extra;
    // Indexing adds a zero for a process that had no idle figure, so its whole polled time counts
    // as extra.
    for (const auto& [name, s] : pollByName) extra[name] = s - idleByName[name];
    PrintCpuByName("tick_cost_", extra, std::max(1, pollTicks));
    for (const auto& [name, s] : pollThreads)
        if (s > 0 || idleThreads[name] > 0)
            std::printf("# thread %-40s idle %6.0f ms  poll %6.0f ms  per tick %5.2f ms\n", name.c_str(),
                        idleThreads[name] * 1000, s * 1000, (s - idleThreads[name]) * 1000 / std::max(1, pollTicks));
}

// Readouts made so far by MeasureMemory, for the report of a page process
// that ends meanwhile.
int readoutsDone = 0;
int webProcessEnds = 0;

const char* TerminationReason(WebKitWebProcessTerminationReason reason)
{
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "ended by the program";
    }
    // Reached for a reason the switch does not list.
    return "unknown";
}

void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer)
{
    ++webProcessEnds;
    // The tree is sampled inside the handler, so the figure is the memory at the moment the end is
    // reported.
    std::printf("# web process ended (%s) after %d readouts, tree PSS %ld KiB\n", TerminationReason(reason),
                readoutsDone, bench::TreePssKiB(getpid()));
    std::fflush(stdout);
}

// Makes readouts one after another and samples the tree's PSS after every 1,000. The start of the
// slope is a tenth of the total, rounded down to a whole thousand and at least 1000: 25000
// readouts give 2000.
void MeasureMemory()
{
    const int total = EnvInt("BENCH_READOUTS", 100000);
    // The script engine's collector lags: early samples only show it warming.
    const int slopeFrom = std::max(1000, total / 10 / 1000 * 1000);
    const pid_t self = getpid();
    // With the timer off, the readouts made by the loop below are the only ones, and their count
    // is exact.
    g_object_set(Form1->Timer1, "enabled", FALSE, nullptr);
    Pump(3);
    Result("pss_open_kib", bench::TreePssKiB(self));
    std::vector<std::pair<int, long>> samples;
    // Per process (the program, the web process, the network process), at
    // the start of the slope and at the end: where growth lies.
    std::map<std::string, long> slopeStart, atEnd;
    // Processes of one name are added together, so several web processes appear as one figure.
    const auto byProcess = [self] {
        std::map<std::string, long> out;
        for (const auto& s : bench::SampleTree(self, true)) out[s.name] += s.pssKiB;
        return out;
    };
    const gint64 started = g_get_monotonic_time();
    for (int done = 1; done <= total; ++done) {
        Form1->Button_GetLLClick(nullptr);
        // The next readout starts when this one has been answered, or after 10 s, so requests are
        // timed one by one.
        WaitUntil([] { return !Form1->ReadoutPending(); }, 10);
        readoutsDone = done;
        if (done % 1000 == 0) {
            const double elapsed = (g_get_monotonic_time() - started) / 1e6;
            // A second of rest before each sample; the same second is taken off the round-trip
            // time after the loop.
            Pump(1);
            samples.emplace_back(done, bench::TreePssKiB(self));
            // This can match because slopeFrom is a multiple of 1000, like every count that gets
            // here.
            if (done == slopeFrom) slopeStart = byProcess();
            // Filled only when the total is a multiple of 1000; otherwise the report by process
            // stays empty.
            if (done == total) atEnd = byProcess();
            std::printf("# %d readouts, %.1f s, PSS %ld KiB\n", done, elapsed, samples.back().second);
            std::fflush(stdout);
        }
    }
    // Takes off one second per sample for the rest: 100 samples remove 100 s.
    const double elapsed = (g_get_monotonic_time() - started) / 1e6 - static_cast<double>(samples.size());
    Result("readout_roundtrip_ms", elapsed * 1000 / total);
    for (const auto& [count, pss] : samples)
        if (count == 1000 || count == slopeFrom || count == total) Result("pss_after_" + std::to_string(count) + "_kib", pss);
    // Growth per 1,000: least-squares slope over the samples from slopeFrom on.
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [count, pss] : samples) {
        if (count < slopeFrom) continue;
        // Counting in thousands makes the slope come out directly in KiB per 1,000 readouts.
        const double x = count / 1000.0, y = static_cast<double>(pss);
        n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    for (const auto& [name, pss] : atEnd)
        if (slopeStart.count(name))
            std::printf("# PSS from %d to %d readouts, %s: %+ld KiB\n", slopeFrom, total, name.c_str(), pss - slopeStart[name]);
    Result("pss_slope_from", slopeFrom);
    // A line needs two points, so fewer give 0. For x 1, 2, 3 and PSS 100, 110, 120 the sums are
    // 6, 330, 14 and 680, and (3 * 680 - 6 * 330) / (3 * 14 - 36) is 10.
    Result("pss_growth_per_1000_kib", n > 1 ? (n * sxy - sx * sy) / (n * sxx - sx * sx) : 0);
}

// Compares ways of asking the page one question, one call a second: the
// CPU each costs, by thread, and how many frames the window paints.
void CompareCalls()
{
    const int calls = EnvInt("BENCH_CALLS", 20);
    auto* view = WEBKIT_WEB_VIEW(Form1->WebBrowser1);
    // Defines the reading function once per document in the "talvoren" world. The variants that
    // call it have to name that world, since globals of one world are not seen from another.
    webkit_user_content_manager_add_script(
        webkit_web_view_get_user_content_manager(view),
        webkit_user_script_new_for_world(
            "globalThis.__benchRead = (a, b) => { const r = id => { const e = document.getElementById(id);"
            " return e ? { value: e.value } : { missing: id }; }; const l = r(a);"
            " return 'missing' in l ? [l] : [l, r(b)]; };",
            WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, "talvoren", nullptr,
            nullptr));
    // The script joins documents loaded from now on.
    const bool tiny = EnvInt("BENCH_CALLS_TINY", 0) != 0;
    if (tiny) Form1->Browser().Navigate("about:blank");
    LoadAndWait([tiny] {
        Form1->Browser().Navigate(tiny ? "data:text/html,<input id=citylng><input id=citylat>"
                                       : bridge::MapPageAddress());
    });
    // Only the map page sets this flag; waiting for it on the tiny page would use up the whole
    // minute.
    if (!tiny) WaitUntil([] { return EvalInPage("String(window.__mapReady === true)") == "true"; }, 60);
    // Keeps the timer's readouts out of the measured calls.
    g_object_set(Form1->Timer1, "enabled", FALSE, nullptr);
    int frames = 0;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(Form1->Window()));
    const gulong painted = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* count) { ++*count; }),
                                                    &frames);
    // The variants capture this string by reference, so it has to outlive the measuring loop.
    const std::string readout(bridge::ReadoutScript());  // the program's own readout
    struct Variant {
        const char* name;
        // Starts one call and sets the flag passed to it once the answer is in.
        std::function<void(bool*)> call;
    };
    // The flag is set on an error as well, so a failing call ends its wait at once. The result is
    // dropped unread, because only the cost counts.
    auto finish = [](GObject* source, GAsyncResult* result, gpointer done) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) g_object_unref(value);
        if (error) g_error_free(error);
        *static_cast<bool*>(done) = true;
    };
    // An evaluate call must be finished with its own function, hence a second callback.
    auto finishEval = [](GObject* source, GAsyncResult* result, gpointer done) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) g_object_unref(value);
        if (error) g_error_free(error);
        *static_cast<bool*>(done) = true;
    };
    // Builds a new dictionary for each call, as the value returned is a floating reference for the
    // call to take.
    auto args = [] {
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&b, "{sv}", "longitudeId", g_variant_new_string("citylng"));
        g_variant_builder_add(&b, "{sv}", "latitudeId", g_variant_new_string("citylat"));
        return g_variant_builder_end(&b);
    };
    // "none" finishes at once and so measures the same pauses without a call, the baseline for the
    // others. "readout_now" has an empty body because the loop runs the form's readout in its
    // place. The number variant evaluates a constant, leaving little but the cost of asking.
    const std::vector<Variant> variants = {
        {"none", [](bool* done) { *done = true; }},
        {"readout_now", [](bool*) {}},
        {"call_body_isolated",
         [&](bool* done) {
             webkit_web_view_call_async_javascript_function(view, readout.c_str(), -1, args(), "talvoren", nullptr, nullptr,
                                                            finish, done);
         }},
        {"call_body_main_world",
         [&](bool* done) {
             webkit_web_view_call_async_javascript_function(view, readout.c_str(), -1, args(), nullptr, nullptr, nullptr,
                                                            finish, done);
         }},
        {"call_precompiled_isolated",
         [&](bool* done) {
             webkit_web_view_call_async_javascript_function(view, "return __benchRead(longitudeId, latitudeId);", -1,
                                                            args(), "talvoren", nullptr, nullptr, finish, done);
         }},
        {"evaluate_precompiled_isolated",
         [&](bool* done) {
             webkit_web_view_evaluate_javascript(view, "__benchRead('citylng', 'citylat')", -1, "talvoren", nullptr,
                                                 nullptr, finishEval, done);
         }},
        {"evaluate_number_isolated",
         [&](bool* done) {
             webkit_web_view_evaluate_javascript(view, "1", -1, "talvoren", nullptr, nullptr, finishEval, done);
         }},
    };
    const char* only = std::getenv("BENCH_CALL_VARIANTS");  // comma-separated names, "none" always runs
    std::vector<Variant> chosen;
    // Commas around both the list and the name make only whole names match: "call_body" in the
    // list does not select "call_body_isolated".
    for (const auto& v : variants)
        if (!only || std::string(v.name) == "none" || (std::string(",") + only + ",").find(std::string(",") + v.name + ",") != std::string::npos)
            chosen.push_back(v);
    const pid_t self = getpid();
    const int rounds = EnvInt("BENCH_CALL_ROUNDS", 2);
    std::map<std::string, std::map<std::string, double>> byVariant;
    std::map<std::string, int> framesOf;
    for (int round = 0; round < rounds; ++round)
        for (const auto& variant : chosen) {
            // Lets work left over from the previous variant end before its successor is sampled.
            Pump(2);
            const auto before = bench::ThreadCpu(self);
            const int framesBefore = frames;
            for (int i = 0; i < calls; ++i) {
                // Spaces the calls a second apart, and gives "none" the same idle time as the
                // rest.
                Pump(1);
                bool done = false;
                // The form's readout reports its end through ReadoutPending and not through the
                // flag.
                if (std::string(variant.name) == "readout_now") {
                    Form1->Button_GetLLClick(nullptr);
                    WaitUntil([] { return !Form1->ReadoutPending(); }, 10);
                } else {
                    variant.call(&done);
                    WaitUntil([&] { return done; }, 10);
                }
            }
            framesOf[variant.name] += frames - framesBefore;
            for (const auto& [name, s] : bench::ThreadDelta(before, bench::ThreadCpu(self)))
                byVariant[variant.name][name] += s;
        }
    g_signal_handler_disconnect(clock, painted);
    // Calls made per variant over all rounds, 40 with the defaults.
    const double n = static_cast<double>(calls) * rounds;
    // The reference stays valid while the loop below indexes the map, since inserting into a
    // std::map does not move its elements.
    const auto& none = byVariant["none"];
    for (const auto& variant : chosen) {
        double total = 0;
        std::string parts;
        for (const auto& [name, s] : byVariant[variant.name]) {
            const auto base = none.find(name);
            // Time beyond the baseline for the same thread name, per call: 0.9 s against 0.5 s
            // over 40 calls is 10 ms. It can be negative when the baseline happened to be busier.
            const double extra = (s - (base == none.end() ? 0.0 : base->second)) * 1000 / n;
            total += extra;
            // Threads below a quarter of a millisecond are left out of the list but remain in the
            // total. Five characters are kept, 12.345678 becoming "12.34".
            if (std::abs(extra) >= 0.25) parts += " " + name + "=" + std::to_string(extra).substr(0, 5);
        }
        std::printf("# call %-30s %6.2f ms/call over idle, frames/call %.2f;%s\n", variant.name,
                    variant.name == std::string("none") ? 0.0 : total, framesOf[variant.name] / n, parts.c_str());
    }
}

// The whole tree's CPU with the map open, for each way of reading: no
// readout at all, the page asked at every tick, and the program's watcher
// looking at a few periods with each tick answered from what it told.
void CompareWays()
{
    const int seconds = EnvInt("BENCH_WAYS_SECONDS", 20);
    const int rounds = EnvInt("BENCH_WAYS_ROUNDS", 2);
    const pid_t self = getpid();
    struct Way {
        const char* name;
        bool poll;
        int watchPeriod;  // 0: no watcher
    };
    // "no_poll" is the floor the others are read against, and "round_trip" polls with the watcher
    // off.
    const Way ways[] = {
        {"no_poll", false, 0},      {"round_trip", true, 0},  {"watcher_40ms", true, 40},
        {"watcher_200ms", true, 200}, {"watcher_1s", true, 1000},
    };
    std::map<std::string, double> cpuOf, ticksOf;
    std::map<std::string, std::map<std::string, double>> cpuByProcessOf;
    int ticks = 0;
    const gulong handler = g_signal_connect_swapped(Form1->Button_GetLL, "clicked",
                                                    G_CALLBACK(+[](int* count) { ++*count; }), &ticks);
    for (int round = 0; round < rounds; ++round)
        for (const auto& way : ways) {
            // The timer stays off while the period changes, so the reads just below are the only
            // ones between two ways.
            g_object_set(Form1->Timer1, "enabled", FALSE, nullptr);
            Form1->Readout().SetWatchPeriod(way.watchPeriod);
            // Reads back to back ask the page, which arms (or disarms) its
            // watcher with this period and comes to be trusted.
            for (int i = 0; i < 4; ++i) {
                Form1->Button_GetLLClick(nullptr);
                WaitUntil([] { return !Form1->ReadoutPending(); }, 10);
            }
            g_object_set(Form1->Timer1, "enabled", way.poll, nullptr);
            // The timer's start and the reads above should not fall inside the measured window.
            Pump(3);
            const int ticksBefore = ticks;
            const auto before = bench::SampleTree(self, false);
            Pump(seconds);
            const auto after = bench::SampleTree(self, false);
            for (const auto& [name, s] : bench::CpuByName(before, after)) {
                // The same difference goes into the way's total and into its share by process, so
                // the two agree.
                cpuOf[way.name] += s;
                cpuByProcessOf[way.name][name] += s;
            }
            ticksOf[way.name] += ticks - ticksBefore;
        }
    g_object_set(Form1->Timer1, "enabled", FALSE, nullptr);
    g_signal_handler_disconnect(Form1->Button_GetLL, handler);
    // Later phases use the same form, so they get a period of one second and not the last one
    // tried.
    Form1->Readout().SetWatchPeriod(1000);
    const double span = static_cast<double>(seconds) * rounds;
    for (const auto& way : ways) {
        Result(std::string("way_") + way.name + "_percent", cpuOf[way.name] / span * 100);
        Result(std::string("way_") + way.name + "_ticks", ticksOf[way.name]);
        std::string parts;
        // CPU milliseconds per second of running: 0.8 s over a span of 40 s is 20.
        for (const auto& [name, s] : cpuByProcessOf[way.name])
            if (s > 0) parts += " " + name + "=" + std::to_string(s / span * 1000).substr(0, 5);
        std::printf("# way %-14s ms a second by process:%s\n", way.name, parts.c_str());
    }
}

// User and system time of all threads of this process. WebKit's web and network processes are
// separate and are not included.
double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A page value of some megabytes (a hidden text area: one shown would keep
// the page busy laying it out) that changes every 2 s, with the 1 Hz
// readout on: the longest the main loop went without running, and the
// program's own CPU (its process, not the page's).
void MeasureLongValues(testing_support::FixtureServer& server)
{
    const int seconds = EnvInt("BENCH_LONG_SECONDS", 10);
    g_object_set(Form1->Timer1, "enabled", TRUE, nullptr);
    for (int megabytes : {1, 10}) {
        const std::string path = "/long" + std::to_string(megabytes);
        // Shifting by 20 turns megabytes into characters, 1048576 for 1. The repeated letter moves
        // on from a to z and round again, so each value differs from the one before and is a real
        // change.
        server.Page(path, "<!doctype html><textarea id=citylng hidden></textarea><input id=citylat value=39.9><script>"
                          "let n = 0; const change = () => { citylng.value = String.fromCharCode(97 + n++ % 26)"
                          ".repeat(" + std::to_string(megabytes << 20) + "); }; change(); setInterval(change, 2000);"
                          "</script>");
        LoadAndWait([&] { Form1->Browser().Navigate(server.Url(path)); });
        Pump(3);
        // `last` starts at the moment of creation, so the wait for the first probe counts as a gap
        // too.
        struct Gaps {
            gint64 last = g_get_monotonic_time();
            gint64 longest = 0;
        } gaps;
        // A source due every 10 ms runs late when the main loop is held up, so the longest
        // distance between two runs shows the longest stall. About 10 ms is therefore the figure
        // of a loop that is never held up.
        const guint probe = g_timeout_add(10, [](gpointer data) -> gboolean {
            auto* g = static_cast<Gaps*>(data);
            const gint64 now = g_get_monotonic_time();
            g->longest = std::max(g->longest, now - g->last);
            g->last = now;
            return G_SOURCE_CONTINUE;
        }, &gaps);
        const double before = ProcessCpuSeconds();
        Pump(seconds);
        // The probe writes to `gaps`, which ends with this pass of the loop.
        g_source_remove(probe);
        const double cpu = ProcessCpuSeconds() - before;
        const std::string key = "long_value_" + std::to_string(megabytes) + "mb_";
        Result(key + "longest_gap_ms", static_cast<double>(gaps.longest) / 1000);
        Result(key + "program_cpu_percent", cpu / seconds * 100);
        // The length of the text in the edit, to be compared with the size of the value in the
        // page.
        Result(key + "held_bytes", static_cast<double>(TextOf(Form1->Edit_citylng).size()));
    }
    g_object_set(Form1->Timer1, "enabled", FALSE, nullptr);
}

}  // namespace

// usage: bench_readout MAP_HTML [latency] [ticks] [memory] [calls] [long] [ways]
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MAP_HTML [latency] [ticks] [memory] [calls] [long] [ways]\n", argv[0]);
        return 2;
    }
    // Words after the map file name the phases to run. They only select: the order is fixed by the
    // calls below.
    std::vector<std::string> phases(argv + 2, argv + argc);
    if (phases.empty()) phases = {"latency", "ticks", "memory"};
    auto wants = [&](const char* phase) { return std::find(phases.begin(), phases.end(), phase) != phases.end(); };

    // Comes before the form, because it initialises GTK and puts the style in use.
    app::Start();
    // Errors given to this handler are printed as notes on standard error, away from the figures.
    Application.OnException = [](std::exception_ptr error) {
        std::fprintf(stderr, "# error: %s\n", toolkit::ExceptionMessage(error).c_str());
    };
    Application.CreateForm(Form1);
    gtk_window_present(Form1->Window());
    // The phases that count frames need the frame clock of a window that is shown.
    WaitUntil([] { return gtk_widget_get_mapped(GTK_WIDGET(Form1->Window())); }, 10);

    // Connected before the first page is loaded, so that an end during loading is counted as well.
    g_signal_connect(Form1->WebBrowser1, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), nullptr);
    testing_support::FixtureServer server;
    // The map first: the first page of a fresh view needs no process swap,
    // so no old web process exits inside a measured window.
    if (wants("ticks") || wants("memory") || wants("calls") || wants("ways")) OpenMap(server, argv[1]);
    // These three work on the map opened above and leave it in place. CompareCalls loads a page
    // again, possibly the tiny one, so it follows them; the last two phases load pages of their
    // own.
    if (wants("ways")) CompareWays();
    if (wants("ticks")) MeasureTickCost();
    if (wants("memory")) MeasureMemory();
    if (wants("calls")) CompareCalls();
    if (wants("long")) MeasureLongValues(server);
    if (wants("latency")) MeasureLatency(server);
    Result("web_process_ends", webProcessEnds);
    std::fflush(stdout);
    // The form goes while the server still exists, as the server is a local that lasts until main
    // returns.
    delete Form1;
    Form1 = nullptr;
    return 0;
}
