#include "bridge/MapPage.h"

#include "toolkit/Application.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace bridge {

namespace {

// Every script runs as the body of an async function in our own world;
// its named parameters come from the GVariant dictionary it is called with.

constexpr std::string_view kFitBodyScript = R"js(
const steps = [
    body => body.setAttribute('scroll', 'no'),
    body => { body.style.border = '0'; },
    body => { body.style.borderStyle = 'none'; },
    body => { body.style.margin = '0'; },
    body => { body.style.padding = '0'; },
    body => { body.style.overflow = 'hidden'; },
];
for (const [index, step] of steps.entries()) {
    const body = document.body;
    if (!body) return { error: '页面没有正文' };
    if (index === 0 && !(body instanceof HTMLBodyElement)) return { error: '页面正文不是 BODY 元素' };
    step(body);
}
return null;
)js";

// How the readout and the watcher read the two values: the latitude only
// when the longitude is there, each element looked up anew. A text goes
// over whole, except what UTF-8 text cannot carry (NUL, a lone surrogate),
// which becomes U+FFFD.
constexpr std::string_view kReadValues = R"js(
const missing = {};
const valueOf = id => { const element = document.getElementById(id); return element ? element.value : missing; };
const carried = value => typeof value === 'string' ? value.toWellFormed().replaceAll('\0', '\uFFFD') : value;
const entry = (value, id) => value === missing ? { missing: id } : { value: carried(value) };
const entries = (longitude, latitude, ids) =>
    longitude === missing ? [entry(longitude, ids[0])] : [entry(longitude, ids[0]), entry(latitude, ids[1])];
)js";

// The readout's call: {entries}, and when the document carries the
// watcher, the watcher armed with what this reply tells ({token, seq}),
// to look every `watchPeriod` ms from `lookAt` (ms since the epoch).
const std::string& ReadScript()
{
    static const std::string script = R"js(
const watch = globalThis.talvorenCoordinateWatch;
if (watch && watchPeriod > 0) return watch.arm([longitudeId, latitudeId], watchPeriod, lookAt);
if (watchPeriod === 0) watch?.disarm();
)js" + std::string(kReadValues) + R"js(
const longitude = valueOf(longitudeId);
const latitude = longitude === missing ? missing : valueOf(latitudeId);
return { entries: entries(longitude, latitude, [longitudeId, latitudeId]) };
)js";
    return script;
}

// The watcher, in every top document, in our own world: unarmed it does
// nothing. Armed, it looks at the values at `at` and every `period` ms
// before and after, and posts them whenever they differ from what it told
// last (a reply or a report), each telling numbered. Each look is timed
// anew from the clock, so the looks keep in step with the reads they are
// timed for. It reads without allocating while nothing changes.
constexpr const char* kReportHandler = "talvorenCoordinates";
const std::string& WatchScript()
{
    static const std::string script = R"js(
if (!globalThis.talvorenCoordinateWatch) globalThis.talvorenCoordinateWatch = (() => {
)js" + std::string(kReadValues) + R"js(
const token = Array.from(crypto.getRandomValues(new Uint32Array(2)), n => n.toString(36)).join('.');
let ids = null, toldLongitude = missing, toldLatitude = missing, seq = 0, timer = 0, origin = 0, every = 0;
const tell = (longitude, latitude) => {
    toldLongitude = longitude;
    toldLatitude = latitude;
    seq += 1;
    return { token, seq, entries: entries(longitude, latitude, ids) };
};
const look = () => {
    try {
        const longitude = valueOf(ids[0]);
        const latitude = longitude === missing ? missing : valueOf(ids[1]);
        if (Object.is(longitude, toldLongitude) && Object.is(latitude, toldLatitude)) return;
        window.webkit.messageHandlers.talvorenCoordinates.postMessage(tell(longitude, latitude));
    } catch (error) {
        // Whatever the page did to its document, the next look tries again.
    }
};
// The next look is the one nearest a period after `from`: a timer that
// fires a little early or late still lands on the next one.
const next = from => origin + Math.round((from - origin) / every) * every;
const lookAndWait = () => {
    look();
    const now = Date.now();
    timer = setTimeout(lookAndWait, Math.max(0, next(now + every) - now));
};
return {
    arm(names, period, at) {
        ids = names;
        // Timed anew at every arming, so a page that clears every timer
        // stops it only until the next one.
        clearTimeout(timer);
        every = period;
        origin = at;
        const now = Date.now();
        timer = setTimeout(lookAndWait, ((at - now) % every + every) % every);
        const longitude = valueOf(ids[0]);
        return tell(longitude, longitude === missing ? missing : valueOf(ids[1]));
    },
    disarm() {
        clearTimeout(timer);
        timer = 0;
    },
};
})();
)js";
    return script;
}

constexpr std::string_view kSearchScript = R"js(
const field = document.getElementById(nameId);
if (!field) return { error: nameId };
field.value = placeName;
const button = document.getElementById(buttonId);
if (!button || typeof button.click !== 'function') return { error: buttonId };
button.click();
return null;
)js";

// A page is asked this many times in a row before its watcher is trusted:
// a page's own scripts are at their busiest right after it loads.
constexpr int kTrustedAfter = 3;
// Even a trusted watcher's page is asked again this long after it last
// was, in case the watcher has stopped.
constexpr gint64 kAskAgainAfter = 30 * G_USEC_PER_SEC;
// A read this soon after the one before asks the page: questions back to
// back cost little, and the watcher would keep them waiting.
constexpr gint64 kBackToBack = G_USEC_PER_SEC / 2;
// The window's timer reads once a second, and the watcher looks once a
// second, this long before each read: what it tells has arrived by the
// read, and a change shows within a second and the lead. A read whose
// latest look was sooner or longer before it than the window below asks
// the page, which times the looks anew (a timer drifts a little each tick).
constexpr int kWatchPeriodMs = 1000;
constexpr double kLookLeadMs = 20;
constexpr double kLookLeadLeastMs = 8;
constexpr double kLookLeadMostMs = 60;
// Longer than any token the watcher makes.
constexpr gsize kLongestToken = 64;

std::exception_ptr Error(const std::string& text) { return std::make_exception_ptr(EBrowserError(text)); }

std::string Quoted(const std::string& id) { return "“" + id + "”"; }

std::exception_ptr MissingElement(const std::string& id) { return Error("找不到页面元素" + Quoted(id)); }

GVariant* Arguments(std::initializer_list<std::pair<const char*, GVariant*>> entries)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    for (const auto& [name, value] : entries) g_variant_builder_add(&builder, "{sv}", name, value);
    return g_variant_builder_end(&builder);
}

GVariant* Text(const char* text) { return g_variant_new_string(text); }

// Runs `script` when there is a document; otherwise fails at once, as a
// call on an absent document does (and no page process is started for it).
void CallOnDocument(const Browser& browser, std::string_view script, GVariant* arguments, GCancellable* cancellable,
                    Browser::Reply reply, Done failed)
{
    if (!browser.HasDocument()) {
        g_variant_unref(g_variant_ref_sink(arguments));
        failed(Error("浏览器中还没有页面"));
        return;
    }
    browser.Call(script, arguments, cancellable, std::move(reply), std::move(failed));
}

// The reply of a script that returns null when it did its work and
// {error: detail} when it could not.
Browser::Reply Outcome(Done done, std::exception_ptr (*failure)(const std::string& detail))
{
    return [done, failure](JsValue result) {
        if (jsc_value_is_object(result.get()) && HasProperty(result, "error"))
            done(failure(ToUtf8(Property(result, "error"))));
        else
            done(nullptr);
    };
}

// Entry `index` of `entries` as text; what is no entry at all is an error.
ValueRead EntryText(const JsValue& entries, const char* index, const char* id)
{
    JsValue entry = Property(entries, index);
    if (!jsc_value_is_object(entry.get())) return {std::nullopt, Error("页面元素" + Quoted(id) + "的值无法读出")};
    return ValueText(entry, id);
}

// The readout that {entries} of a reply or a report tells.
CoordinateReadout ReadoutOf(const JsValue& told)
{
    JsValue entries = jsc_value_is_object(told.get()) ? Property(told, "entries") : JsValue();
    if (!entries || !jsc_value_is_array(entries.get()))
        return {false, {std::nullopt, Error("页面的读数无法读出")}, std::nullopt};
    CoordinateReadout readout{false, EntryText(entries, "0", kLongitudeId), std::nullopt};
    if (readout.longitude.text) readout.latitude = EntryText(entries, "1", kLatitudeId);
    return readout;
}

// Which watcher told a reply or a report, and its telling's number.
struct Telling {
    std::string token;
    double seq = 0;
};
std::optional<Telling> TellingOf(const JsValue& told)
{
    if (!jsc_value_is_object(told.get())) return std::nullopt;
    JsValue token = Property(told, "token");
    JsValue seq = Property(told, "seq");
    if (!jsc_value_is_string(token.get()) || !jsc_value_is_number(seq.get())) return std::nullopt;
    const double number = jsc_value_to_double(seq.get());
    std::string text = ToUtf8(token);
    if (text.empty() || text.size() > kLongestToken || !std::isfinite(number) || number < 1) return std::nullopt;
    return Telling{std::move(text), number};
}

double EpochMs() { return static_cast<double>(g_get_real_time()) / 1000; }

void Ask(const Browser& browser, int watchPeriod, double lookAt, GCancellable* cancellable,
         std::function<void(CoordinateReadout, std::optional<Telling>)> done)
{
    const auto generation = browser.PageGeneration();
    auto stale = [browser, generation] { return browser.PageGeneration() != generation; };
    CallOnDocument(
        browser, ReadScript(),
        Arguments({{"longitudeId", Text(kLongitudeId)},
                   {"latitudeId", Text(kLatitudeId)},
                   {"watchPeriod", g_variant_new_int32(watchPeriod)},
                   {"lookAt", g_variant_new_double(lookAt)}}),
        cancellable,
        [done, stale](JsValue result) {
            if (stale()) return done({true, {}, std::nullopt}, std::nullopt);
            done(ReadoutOf(result), TellingOf(result));
        },
        [done, stale](std::exception_ptr error) {
            done({stale(), ValueRead{std::nullopt, error}, std::nullopt}, std::nullopt);
        });
}

}  // namespace

ValueRead ValueText(const JsValue& entry, const char* id)
{
    if (HasProperty(entry, "missing")) return {std::nullopt, MissingElement(ToUtf8(Property(entry, "missing")))};
    JsValue value = Property(entry, "value");
    JSCValue* raw = value.get();
    if (jsc_value_is_string(raw) || jsc_value_is_number(raw) || jsc_value_is_boolean(raw))
        return {ToUtf8(value), nullptr};
    return {std::nullopt, Error("页面元素" + Quoted(id) + "的值无法转为文本")};
}

void FitPageBody(const Browser& browser, GCancellable* cancellable, Done done)
{
    CallOnDocument(browser, kFitBodyScript, Arguments({}), cancellable, Outcome(done, Error), done);
}

void ReadCoordinates(const Browser& browser, GCancellable* cancellable, std::function<void(CoordinateReadout)> done)
{
    // Leaves the watcher as it is: what it tells is the reader's.
    constexpr int kWatcherLeftAlone = -1;
    Ask(browser, kWatcherLeftAlone, 0, cancellable,
        [done](CoordinateReadout readout, std::optional<Telling>) { done(std::move(readout)); });
}

struct CoordinateReader::State {
    bool pending = false;
    std::uint64_t generation = 0;  // of the page asked
    std::uint64_t serial = 0;      // of the latest question
    int watchPeriod = kWatchPeriodMs;
    gint64 lastRead = 0;
    // What the watcher of the page shown told last.
    struct Told {
        std::uint64_t generation = 0;
        std::string token;
        double seq = 0;
        int answers = 0;     // questions its page answered in a row
        gint64 askedAt = 0;  // when its page last answered one
        double lookAt = 0;   // when it was to look (ms since the epoch), every watchPeriod
        std::optional<CoordinateReadout> readout;
    } told;
};

namespace {

// Links the view's reports to the reader, which may go first.
struct ReportLink {
    std::weak_ptr<CoordinateReader::State> state;
    GWeakRef view;
};

void on_coordinates_reported(WebKitUserContentManager*, JSCValue* message, gpointer data) noexcept
{
    auto* link = static_cast<ReportLink*>(data);
    const auto state = link->state.lock();
    auto view = toolkit::GObjectPtr<TalvorenWebBrowser>::Adopt(
        static_cast<TalvorenWebBrowser*>(g_weak_ref_get(&link->view)));
    if (!state || !view) return;
    toolkit::Application.Guard([&] {
        auto& told = state->told;
        const auto report = JsValue::Retain(message);
        const auto telling = TellingOf(report);
        // Only a report of the watcher the page shown has armed, newer than
        // what it told before, counts; anything else (an older page's, one
        // overtaken by a reply) is dropped.
        if (!telling || telling->token != told.token || telling->seq <= told.seq ||
            told.generation != Browser(view.get()).PageGeneration())
            return;
        told.seq = telling->seq;
        told.readout = ReadoutOf(report);
    });
}

}  // namespace

CoordinateReader::CoordinateReader() : state_(std::make_shared<State>()) {}

CoordinateReader::~CoordinateReader()
{
    if (!watched_) return;
    g_signal_handler_disconnect(watched_.get(), reports_);
    webkit_user_content_manager_unregister_script_message_handler(watched_.get(), kReportHandler, kScriptWorld);
}

void CoordinateReader::Watch(const Browser& browser)
{
    if (watched_) return;
    watched_ = toolkit::GObjectPtr<WebKitUserContentManager>::Retain(
        webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(browser.View())));
    auto* link = new ReportLink{state_, {}};
    g_weak_ref_init(&link->view, browser.View());
    reports_ = g_signal_connect_data(
        watched_.get(), (std::string("script-message-received::") + kReportHandler).c_str(),
        G_CALLBACK(on_coordinates_reported), link,
        [](gpointer data, GClosure*) {
            auto* link = static_cast<ReportLink*>(data);
            g_weak_ref_clear(&link->view);
            delete link;
        },
        G_CONNECT_DEFAULT);
    webkit_user_content_manager_register_script_message_handler(watched_.get(), kReportHandler, kScriptWorld);
    WebKitUserScript* script = webkit_user_script_new_for_world(
        WatchScript().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kScriptWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(watched_.get(), script);
    webkit_user_script_unref(script);
}

bool CoordinateReader::Pending() const noexcept { return state_->pending; }

void CoordinateReader::SetWatchPeriod(int milliseconds) noexcept { state_->watchPeriod = std::max(0, milliseconds); }

namespace {

gboolean on_answer_from_told(gpointer data) noexcept
{
    toolkit::Application.Guard([data] { (*static_cast<std::function<void()>*>(data))(); });
    return G_SOURCE_REMOVE;
}

// Whether the watcher's latest look, or the one before when that was too
// recent to have been told, was within the lead's window before `now`.
bool LookedJustBefore(double lookAt, int period, double now)
{
    double since = std::fmod(now - lookAt, period);
    if (since < 0) since += period;
    if (since < kLookLeadLeastMs) since += period;
    return since <= kLookLeadMostMs;
}

}  // namespace

bool CoordinateReader::Read(const Browser& browser, GCancellable* cancellable,
                            std::function<void(CoordinateReadout)> done)
{
    auto& state = *state_;
    const auto generation = browser.PageGeneration();
    if (state.pending && state.generation == generation) return false;
    const gint64 now = g_get_monotonic_time();
    const bool backToBack = now - std::exchange(state.lastRead, now) < kBackToBack;
    state.pending = true;
    state.generation = generation;
    const auto serial = ++state.serial;
    const auto& told = state.told;
    const double nowMs = EpochMs();
    if (browser.HasDocument() && state.watchPeriod > 0 && told.readout && told.generation == generation &&
        told.answers >= kTrustedAfter && !backToBack && now - told.askedAt < kAskAgainAfter &&
        LookedJustBefore(told.lookAt, state.watchPeriod, nowMs)) {
        auto view = toolkit::GObjectPtr<TalvorenWebBrowser>::Retain(browser.View());
        auto answer = new std::function<void()>([state = state_, view, serial, generation, done = std::move(done)] {
            if (serial != state->serial) return;  // superseded
            state->pending = false;
            // Replaced meanwhile: what its watcher told is not the page's shown.
            if (Browser(view.get()).PageGeneration() != generation) {
                g_debug("readout dropped: the page changed while it was read");
                return;
            }
            if (state->told.readout) done(*state->told.readout);
        });
        g_idle_add_full(G_PRIORITY_DEFAULT, on_answer_from_told, answer,
                        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
        return true;
    }
    // The looks timed for the reads to come, a second apart from this one.
    const double lookAt = nowMs + state.watchPeriod - kLookLeadMs;
    Ask(browser, state.watchPeriod, lookAt, cancellable,
        [state = state_, serial, generation, lookAt, done = std::move(done)](CoordinateReadout readout,
                                                                            std::optional<Telling> telling) {
            if (serial != state->serial) return;  // superseded
            state->pending = false;
            if (readout.stale) {
                g_debug("readout dropped: the page changed while it was read");
                return;
            }
            auto& told = state->told;
            if (!telling) {
                told = {};  // no watcher there: asked every time
            } else {
                if (told.generation != generation || told.token != telling->token)
                    told = {generation, telling->token, 0, 0, 0, 0, std::nullopt};
                told.seq = telling->seq;
                told.lookAt = lookAt;
                ++told.answers;
                told.askedAt = g_get_monotonic_time();
                told.readout = readout;
            }
            done(std::move(readout));
        });
    return true;
}

std::string_view ReadoutScript() { return ReadScript(); }

void SubmitSearch(const Browser& browser, const std::string& placeName, GCancellable* cancellable, Done done)
{
    CallOnDocument(browser, kSearchScript,
                   Arguments({{"nameId", Text(kPlaceNameId)},
                              {"buttonId", Text(kSearchButtonId)},
                              {"placeName", Text(placeName.c_str())}}),
                   cancellable, Outcome(done, MissingElement), done);
}

}  // namespace bridge
