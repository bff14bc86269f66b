// Rules that need no display, window or page: run first, on any machine.
#include "SiteOverride.h"
#include "app/LastResort.h"
#include "app/Resources.h"
#include "bridge/AssetScheme.h"
#include "bridge/MapPage.h"
#include "bridge/MessagePage.h"
#include "bridge/Site.h"
#include "toolkit/Application.h"
#include "toolkit/EditBuffer.h"
#include "toolkit/GObjectPtr.h"
#include "toolkit/Resources.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

// Checks the program's rules as plain function calls: site and asset addresses, embedded
// resources, the readout's conversion to text, message pages, error texts and the edit box's
// buffer. Most tests run a table of inputs through one function and name the failing row in the
// output. Tests that read embedded files register the resource bundles themselves first, since
// GLib finds only registered ones. The helpers between the tests supply a nested error, count
// mapped pages, sum up bytes and replay a buffer's signals.
extern "C" void talvoren_assets_register_resource(void);

using namespace testing_support;

namespace {

// An error "outer" that wraps the error "内层错误".
std::exception_ptr NestedError()
{
    // throw_with_nested captures the exception being handled, so it has to be called inside the
    // inner catch. The outer catch then turns the pair into a pointer that the tests can pass
    // around.
    try {
        try {
            throw std::runtime_error("内层错误");
        } catch (...) {
            std::throw_with_nested(std::runtime_error("outer"));
        }
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// ---- the site's addresses ---------------------------------------------------------

TEST(SiteAddresses, MapPageLivesOnTheBareDomainOfTheWebHost)
{
    EXPECT_EQ(bridge::BareDomain("www.orvinta.example"), "orvinta.example");
    EXPECT_EQ(bridge::BareDomain("www.127.0.0.1:8080"), "127.0.0.1:8080");
    EXPECT_EQ(bridge::BareDomain("localhost:8080"), "localhost:8080");
    // From here to the end of the test the addresses are built from this site. The map page uses
    // its bare domain, the update address the full host.
    const SiteOverride site({"https", "www.orvinta.example"});
    EXPECT_EQ(bridge::MapPageAddress(), "https://orvinta.example/YingYong/Pelorique/api.asp");
    EXPECT_EQ(bridge::UpdateAddressPrefix(), "https://www.orvinta.example/?v=");
}

// ---- the program's own scheme ------------------------------------------------------

TEST(AssetAddresses, OnlyANamedFileUnderTheAssetsPathIsServed)
{
    // The accepted case comes first: without it, a function that refused everything would pass the
    // list below.
    const auto served = bridge::AssetResourcePath("talvoren://site/assets/world-50m.bin");
    ASSERT_TRUE(served);
    EXPECT_TRUE(served->ends_with("/world-50m.bin")) << *served;
    const char* refused[] = {
        "talvoren://site/assets/",                    // no name
        "talvoren://site/assets/.hidden",             // a name begins with a letter or digit
        "talvoren://site/assets/../Unit1.ui",         // no way up
        "talvoren://site/assets/%2e%2e/Unit1.ui",     // nor escaped
        "talvoren://site/assets/a%2Fb",               // an escaped separator stays escaped
        "talvoren://site/assets/sub/file.json",       // no folders
        "talvoren://site/assets/a.json?x=1",          // no query
        "talvoren://site:80/assets/a.json",           // no port
        "talvoren://user@site/assets/a.json",         // no user
        "talvoren://other/assets/a.json",             // the one host
        "talvoren://site/other/a.json",               // the one path
        "https://site/assets/a.json",                 // the one scheme
        "talvoren:site/assets/a.json",
        "",
    };
    for (const char* uri : refused) EXPECT_FALSE(bridge::AssetResourcePath(uri)) << uri;
    // A null address is refused like a malformed one, so a caller may pass on a missing URI.
    EXPECT_FALSE(bridge::AssetResourcePath(nullptr));
}

TEST(AssetAddresses, NamesBeginWithALetterOrDigitAndHoldNoOtherThanDotDashUnderscore)
{
    // The first character is held to a stricter rule than the rest: "A-1_x.bin" may contain a dash
    // and an underscore, but "-a" and "_a" may not begin with one. The last row starts with a
    // letter outside ASCII, which does not count as a letter here.
    const std::pair<const char*, bool> cases[] = {
        {"a", true},
        {"9.txt", true},
        {"A-1_x.bin", true},
        {"search-255.json.gz", true},
        {"-a", false},
        {"_a", false},
        {"a%20b", false},
        {"a~b", false},
        {"\xc3\xa9.json", false},
    };
    // The joined string is a temporary that lives until the end of the full expression, long
    // enough for the call to read its c_str().
    for (auto [name, served] : cases)
        EXPECT_EQ(bridge::AssetResourcePath((std::string("talvoren://site/assets/") + name).c_str()).has_value(), served)
            << name;
}

// The resource lists, the page build and the C++ side take the prefix and the
// asset names from one place; a file is found where the program looks for it.
TEST(AssetAddresses, ResourcesAreWhereTheProgramLooks)
{
    // Both bundles are needed, as the list mixes the program's own files with the map's assets.
    talvoren_register_resource();
    talvoren_assets_register_resource();
    // A refused address becomes an empty path here, so it reaches the lookup below instead of
    // throwing.
    const std::string found[] = {
        toolkit::ResourcePath("Unit1.ui"),
        toolkit::ResourcePath("site/map.html"),
        bridge::AssetResourcePath("talvoren://site/assets/world-50m.bin").value_or(""),
        bridge::AssetResourcePath("talvoren://site/assets/search-0.json.gz").value_or(""),
        bridge::AssetResourcePath("talvoren://site/assets/places.txt").value_or(""),
    };
    for (const auto& path : found) {
        GError* error = nullptr;
        // Asks only for the entry's information, so a large asset is not read to prove that it is
        // there.
        const gboolean there = g_resources_get_info(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr, &error);
        EXPECT_TRUE(there) << path << ": " << (error ? error->message : "");
        if (error) g_error_free(error);
    }
}

// How many of the whole pages inside [data, data + size) are mapped into this
// process now (the present bit of /proc/self/pagemap), or -1 if unreadable.
long ResidentPages(const void* data, gsize size)
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // Rounded inwards, because the pages at either edge may also hold neighbouring data that keeps
    // them mapped. With 4096-byte pages, a start of 10000 and a size of 10000, from is 14095 /
    // 4096 = 3 and to is 20000 / 4096 = 4: one whole page is counted.
    const std::uintptr_t from = (start + page - 1) / page, to = (start + size) / page;
    const int map = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (map < 0) return -1;
    long resident = 0;
    for (std::uintptr_t i = from; i < to && resident >= 0; ++i) {
        std::uint64_t entry = 0;
        // The file holds one 64-bit entry for each virtual page, so page 3 is at offset 24. A
        // short read sets the count to -1, which also ends the loop.
        if (pread(map, &entry, sizeof entry, static_cast<off_t>(i * sizeof entry)) != sizeof entry) resident = -1;
        else resident += static_cast<long>((entry >> 63) & 1);
    }
    close(map);
    return resident;
}

// Depends on the order of the bytes as well as their values: 1, 2 gives 1 * 31 + 2 = 33, while 2,
// 1 gives 63. Overflow wraps, which is well defined for an unsigned type. No bytes give 0.
std::uint64_t Checksum(GBytes* bytes)
{
    gsize size = 0;
    const auto* data = static_cast<const unsigned char*>(g_bytes_get_data(bytes, &size));
    std::uint64_t sum = 0;
    for (gsize i = 0; i < size; ++i) sum = sum * 31 + data[i];
    return sum;
}

// The map's largest file: read in place from the program's file, its pages
// leave the process when its last reader lets go, and it reads the same after.
TEST(ServedResource, AnAssetsPagesLeaveTheProgramWithItsLastReaderAndReadTheSameAgain)
{
    talvoren_assets_register_resource();
    const std::string path = bridge::AssetResourcePath("talvoren://site/assets/places.txt").value_or("");
    toolkit::GBytesPtr bytes = toolkit::ServedResource(path, nullptr);
    ASSERT_TRUE(bytes) << path;
    gsize size = 0;
    const void* data = g_bytes_get_data(bytes.get(), &size);
    // Must come before the count: a page of a mapped file enters the process only when it is
    // touched.
    const std::uint64_t sum = Checksum(bytes.get());  // reads every page
    const long pages = ResidentPages(data, size);
    // Without a readable pagemap the counts below would mean nothing, so the test is skipped
    // rather than passed.
    if (pages < 0) GTEST_SKIP() << "/proc/self/pagemap cannot be read here";
    // Shows that the data really was mapped in bulk; otherwise the zero expected at the end would
    // prove nothing.
    ASSERT_GT(pages, 100);

    // A second reference stands for another reader, so that dropping the first must leave the
    // pages alone.
    toolkit::GBytesPtr stillReading(g_bytes_ref(bytes.get()));
    bytes.reset();
    EXPECT_EQ(ResidentPages(data, size), pages) << "a reader is left";
    stillReading.reset();
    // `data` is used as a bare address from here on, to look up its pages; it must not be read, as
    // its last reference is gone.
    EXPECT_EQ(ResidentPages(data, size), 0);

    toolkit::GBytesPtr again = toolkit::ServedResource(path, nullptr);
    ASSERT_TRUE(again);
    // Pages that came back as zeros or other content would change the sum.
    EXPECT_EQ(Checksum(again.get()), sum);
}

// ---- the readout's values as text ---------------------------------------------------

// An entry of the readout's reply, made by the page's own script engine.
struct ReadoutEntry {
    const char* script;
    std::optional<std::string> text;  // nullopt: an error, which names `error`
    const char* error;
};

// The expected number texts are those of JavaScript's own String(): -0 loses its sign and 0.1 +
// 0.2 keeps all its digits. Null, undefined, objects and arrays are errors and do not become words
// such as "null".
TEST(ReadoutText, ATextPassesUnchangedANumberOrBooleanIsFormattedAnythingElseIsAnError)
{
    // One context serves all the rows and outlives each value evaluated in it.
    auto context = toolkit::GObjectPtr<JSCContext>::Adopt(jsc_context_new());
    const ReadoutEntry cases[] = {
        {"({value: ' 116.397128 '})", " 116.397128 ", nullptr},
        {"({value: ''})", "", nullptr},
        {"({value: 'a\\n😀\\tb'})", "a\n😀\tb", nullptr},
        {"({value: '𝄞'})", "𝄞", nullptr},
        {"({value: 42})", "42", nullptr},
        {"({value: 0.25})", "0.25", nullptr},
        {"({value: 0.1 + 0.2})", "0.30000000000000004", nullptr},
        {"({value: -0})", "0", nullptr},
        {"({value: 1e21})", "1e+21", nullptr},
        {"({value: NaN})", "NaN", nullptr},
        {"({value: true})", "true", nullptr},
        {"({value: undefined})", std::nullopt, "“citylng”的值无法转为文本"},
        {"({})", std::nullopt, "“citylng”的值无法转为文本"},
        {"({value: null})", std::nullopt, "“citylng”的值无法转为文本"},
        {"({value: {}})", std::nullopt, "“citylng”的值无法转为文本"},
        {"({value: ['1']})", std::nullopt, "“citylng”的值无法转为文本"},
        {"({missing: 'citylat'})", std::nullopt, "找不到页面元素“citylat”"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        auto entry = bridge::JsValue::Adopt(jsc_context_evaluate(context.get(), c.script, -1));
        // The id passed in names the field in the conversion errors. In the last row the reply
        // itself says which element is missing, and the message names that one, citylat, instead.
        const auto read = bridge::ValueText(entry, bridge::kLongitudeId);
        // In an error row c.text is empty, so this also checks that no text comes along with the
        // error.
        EXPECT_EQ(read.text, c.text);
        if (c.text) {
            EXPECT_FALSE(read.error);
        } else {
            ASSERT_TRUE(read.error);
            EXPECT_NE(toolkit::ExceptionMessage(read.error).find(c.error), std::string::npos)
                << toolkit::ExceptionMessage(read.error);
        }
    }
}

// ---- the program's own message pages --------------------------------------------------

// The detail is whatever address a page led to: it stays text.
TEST(MessagePage, TheTemplateIsFilledWithEveryTextEscaped)
{
    // A static initializer runs once in the process, however often the test is repeated.
    static const bool registered = (talvoren_register_resource(), true);
    (void)registered;
    // The detail carries a placeholder of its own. It has to come out literally, which shows that
    // inserted text is not searched for placeholders again.
    const std::string page = bridge::MessagePage("标题", "说明", "http://x/<script>alert('{{text}}')</script>&");
    EXPECT_NE(page.find("<title>标题</title>"), std::string::npos) << page;
    EXPECT_NE(page.find("<p>说明</p>"), std::string::npos) << page;
    EXPECT_NE(page.find("http://x/&lt;script&gt;alert(&apos;{{text}}&apos;)&lt;/script&gt;&amp;"), std::string::npos)
        << page;
    // Searches the whole page, so the template must hold no script element either.
    EXPECT_EQ(page.find("<script"), std::string::npos) << page;
    // {{text}} is not checked this way, because the detail legitimately contains it.
    EXPECT_EQ(page.find("{{title}}"), std::string::npos) << page;
    EXPECT_EQ(page.find("{{detail}}"), std::string::npos) << page;
    EXPECT_NE(page.find("background:#f4f4f4"), std::string::npos) << "not the program's template: " << page;
}

// ---- the last resort's text -----------------------------------------------------------

TEST(LastResortText, KindModuleAddressThenTheInnermostMessageEndingInADot)
{
    const std::string module = " in module " + toolkit::ExecutableName() + " at ";
    struct Case {
        std::exception_ptr error;
        std::string kind;
        std::string message;
    };
    // The rows cover a message without a final dot, one with it, an empty one, and a thrown int,
    // which has no message at all. The last two leave just the dot, unlike ErrorBoxText, which
    // keeps an empty text empty.
    const Case cases[] = {
        {std::make_exception_ptr(std::runtime_error("no window")), "std::runtime_error", "no window."},
        {std::make_exception_ptr(std::logic_error("ends with a dot.")), "std::logic_error", "ends with a dot."},
        {std::make_exception_ptr(std::out_of_range("")), "std::out_of_range", "."},
        {std::make_exception_ptr(42), "int", "."},
    };
    for (const auto& c : cases) {
        const std::string text = app::LastResortText(c.error);
        SCOPED_TRACE(text);
        const std::string head = "Exception " + c.kind + module;
        // Asserted, not just expected: the substr below relies on the head being there.
        ASSERT_EQ(text.rfind(head, 0), 0u);
        // The address: sixteen upper-case hex digits, then ".\n" and the message.
        const std::string rest = text.substr(head.size());
        // For "no window." that is 16 + 2 + 10 = 28 characters. Asserting it keeps substr(16)
        // within the text.
        ASSERT_EQ(rest.size(), 16 + 2 + c.message.size());
        // The first character that is no upper-case hex digit is the dot at index 16, so all
        // sixteen before it are digits. A lower-case digit would be found earlier.
        EXPECT_EQ(rest.find_first_not_of("0123456789ABCDEF"), 16u);
        EXPECT_EQ(rest.substr(16), ".\n" + c.message);
    }
    const std::exception_ptr nested = NestedError();
    const std::string text = app::LastResortText(nested);
    EXPECT_TRUE(text.ends_with(".\n内层错误.")) << text;
}

// ---- the global error handler's text ------------------------------------------------

TEST(ErrorText, DotIsAppendedAfterCharactersAboveIt)
{
    // The last character is compared with the dot by its code: letters, the digit 7 and Chinese
    // characters lie above it and get one, while "!" and ")" lie below it and do not. A dot itself
    // adds none, and an empty text stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain."},
        {"ends with a dot.", "ends with a dot."},
        {"ends with!", "ends with!"},
        {"右括号)", "右括号)"},
        {"找不到页面元素", "找不到页面元素."},
        {"number 7", "number 7."},
        {"", ""},
    };
    for (auto [message, shown] : cases) EXPECT_EQ(toolkit::ErrorBoxText(message), shown) << message;
}

TEST(ErrorText, InnermostMessageOfNestedErrorsIsShown)
{
    const std::exception_ptr nested = NestedError();
    EXPECT_EQ(toolkit::ExceptionMessage(nested), "内层错误");
    EXPECT_EQ(toolkit::ExceptionMessage(std::make_exception_ptr(std::logic_error("single"))), "single");
}

// ---- an edit box's text -------------------------------------------------------------

// What GtkText sees of a buffer: the text it rebuilds from the buffer's
// signals alone, as it does when it lays the box out.
struct SeenText {
    std::u32string text;
    // The signals count positions in characters, not bytes. With one char32_t for each character,
    // those positions index the string directly.
    static std::u32string Decode(const char* utf8, guint characters)
    {
        std::u32string out;
        for (const char* p = utf8; characters-- > 0; p = g_utf8_next_char(p)) out += g_utf8_get_char(p);
        return out;
    }
    // The handlers keep `this`, so the object must stay in place for as long as the buffer is
    // edited.
    explicit SeenText(GtkEntryBuffer* buffer)
    {
        g_signal_connect(buffer, "inserted-text",
                         G_CALLBACK(+[](GtkEntryBuffer*, guint at, const char* chars, guint n, SeenText* self) {
                             self->text.insert(at, Decode(chars, n));
                         }),
                         this);
        g_signal_connect(buffer, "deleted-text", G_CALLBACK(+[](GtkEntryBuffer*, guint at, guint n, SeenText* self) {
                             self->text.erase(at, n);
                         }),
                         this);
    }
};

std::string Value(GtkEntryBuffer* buffer)
{
    gsize bytes = 0;
    const char* text = talvoren_edit_buffer_get_value(TALVOREN_EDIT_BUFFER(buffer), &bytes);
    // The length comes from the buffer rather than from a search for the terminator, so the whole
    // held value is compared.
    return {text, bytes};
}

TEST(EditText, ATextOfAnyLengthIsHeldWholeAndOnlyItsBeginningShown)
{
    constexpr guint shown = toolkit::kShownCharacters;
    // Two characters longer than what is shown: the x's and "地图" fill the visible part exactly and
    // "yz" is held unseen. "图yz" takes 3 + 1 + 1 = 5 bytes, hence the size() - 5 in the rows
    // below.
    const std::string longer = std::string(shown - 2, 'x') + "地图yz";  // cut inside "图yz"
    const std::string huge(10 << 20, 'h');
    // The edits differ in what happens to the unseen "yz". It survives typing or deleting one
    // character, moving into view when room appears, but goes when the text is replaced or
    // everything shown is deleted.
    const struct {
        const char* name;
        std::function<void(GtkEntryBuffer*)> edit;
        std::string value;  // after the edit, starting from `longer`
    } cases[] = {
        {"set anew, far longer", [&](GtkEntryBuffer* b) { gtk_entry_buffer_set_text(b, huge.c_str(), -1); }, huge},
        {"set anew, short", [](GtkEntryBuffer* b) { gtk_entry_buffer_set_text(b, "116.4", -1); }, "116.4"},
        {"typed at the start", [](GtkEntryBuffer* b) { gtk_entry_buffer_insert_text(b, 0, "经", -1); },
         "经" + longer},
        {"typed at the shown end", [](GtkEntryBuffer* b) { gtk_entry_buffer_insert_text(b, shown, "!", -1); },
         longer.substr(0, longer.size() - 5) + "图!yz"},
        {"one deleted inside", [](GtkEntryBuffer* b) { gtk_entry_buffer_delete_text(b, 1, 1); }, longer.substr(1)},
        {"the last shown deleted", [](GtkEntryBuffer* b) { gtk_entry_buffer_delete_text(b, shown - 1, 1); },
         longer.substr(0, longer.size() - 5) + "yz"},
        {"all shown deleted", [](GtkEntryBuffer* b) { gtk_entry_buffer_delete_text(b, 0, -1); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = toolkit::GObjectPtr<GtkEntryBuffer>::Adopt(talvoren_edit_buffer_new());
        gtk_entry_buffer_set_text(buffer.get(), longer.c_str(), -1);
        // Connected after the first text is set, so only the signals of the edit are replayed.
        SeenText seen(buffer.get());
        // The copy has to start from the text shown at this moment, or the positions in the
        // signals would not fit it.
        seen.text = SeenText::Decode(gtk_entry_buffer_get_text(buffer.get()), gtk_entry_buffer_get_length(buffer.get()));
        c.edit(buffer.get());
        // Compared inside EXPECT_TRUE, so a failure reports a size and does not print ten
        // megabytes.
        EXPECT_TRUE(Value(buffer.get()) == c.value) << Value(buffer.get()).size() << " bytes held";
        // Shown: the value's first characters, as many as fit, and GtkText
        // was told exactly that.
        const guint characters = static_cast<guint>(g_utf8_strlen(c.value.c_str(), -1));
        const char* text = gtk_entry_buffer_get_text(buffer.get());
        // After "the last shown deleted" the value still has shown + 1 characters, so "y" must
        // move up and keep the box full.
        EXPECT_EQ(gtk_entry_buffer_get_length(buffer.get()), std::min(characters, shown));
        EXPECT_TRUE(c.value.starts_with(text)) << text;
        // Catches a buffer that changes its visible text without a matching signal, which would
        // leave the box laid out for other text.
        EXPECT_TRUE(seen.text == SeenText::Decode(text, gtk_entry_buffer_get_length(buffer.get())));
    }
}

}  // namespace
