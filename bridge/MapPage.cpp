#include "bridge/MapPage.h"

#include <string_view>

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

// A text goes over whole, except what UTF-8 text cannot carry (NUL, a lone
// surrogate), which becomes U+FFFD.
constexpr std::string_view kReadScript = R"js(
const carried = value => typeof value === 'string' ? value.toWellFormed().replaceAll('\0', '\uFFFD') : value;
const read = id => {
    const element = document.getElementById(id);
    return element ? { value: carried(element.value) } : { missing: id };
};
const longitude = read(longitudeId);
return 'missing' in longitude ? [longitude] : [longitude, read(latitudeId)];
)js";

constexpr std::string_view kSearchScript = R"js(
const field = document.getElementById(nameId);
if (!field) return { error: nameId };
field.value = placeName;
const button = document.getElementById(buttonId);
if (!button || typeof button.click !== 'function') return { error: buttonId };
button.click();
return null;
)js";

std::exception_ptr Error(const std::string& text) { return std::make_exception_ptr(EBrowserError(text)); }

std::string Quoted(const std::string& id) { return "“" + id + "”"; }

std::exception_ptr MissingElement(const std::string& id) { return Error("找不到页面元素" + Quoted(id)); }

GVariant* Arguments(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    for (const auto& [name, value] : entries) g_variant_builder_add(&builder, "{sv}", name, g_variant_new_string(value));
    return g_variant_builder_end(&builder);
}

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
    const auto generation = browser.PageGeneration();
    auto stale = [browser, generation] { return browser.PageGeneration() != generation; };
    CallOnDocument(
        browser, kReadScript, Arguments({{"longitudeId", kLongitudeId}, {"latitudeId", kLatitudeId}}), cancellable,
        [done, stale](JsValue result) {
            if (stale()) return done({true, {}, std::nullopt});
            CoordinateReadout readout{false, ValueText(Property(result, "0"), kLongitudeId), std::nullopt};
            if (readout.longitude.text) readout.latitude = ValueText(Property(result, "1"), kLatitudeId);
            done(std::move(readout));
        },
        [done, stale](std::exception_ptr error) { done({stale(), ValueRead{std::nullopt, error}, std::nullopt}); });
}

bool CoordinateReader::Read(const Browser& browser, GCancellable* cancellable,
                            std::function<void(CoordinateReadout)> done)
{
    auto& state = *state_;
    if (state.pending && state.generation == browser.PageGeneration()) return false;
    state.pending = true;
    state.generation = browser.PageGeneration();
    const auto serial = ++state.serial;
    ReadCoordinates(browser, cancellable, [state = state_, serial, done = std::move(done)](CoordinateReadout readout) {
        if (serial != state->serial) return;  // superseded
        state->pending = false;
        if (readout.stale) {
            g_debug("readout dropped: the page changed while it was read");
            return;
        }
        done(std::move(readout));
    });
    return true;
}

std::string_view ReadoutScript() { return kReadScript; }

void SubmitSearch(const Browser& browser, const std::string& placeName, GCancellable* cancellable, Done done)
{
    CallOnDocument(
        browser, kSearchScript,
        Arguments({{"nameId", kPlaceNameId}, {"buttonId", kSearchButtonId}, {"placeName", placeName.c_str()}}),
        cancellable, Outcome(done, MissingElement), done);
}

}  // namespace bridge
