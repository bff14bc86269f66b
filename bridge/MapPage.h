// What the program does with the map page: the body fitting, the
// coordinate readout and the search, each through elements found by id.
// Every value goes to the page as a function argument, never as script.
#pragma once

#include "bridge/WebBrowser.h"
#include "toolkit/GObjectPtr.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace bridge {

inline constexpr const char* kLongitudeId = "citylng";
inline constexpr const char* kLatitudeId = "citylat";
inline constexpr const char* kPlaceNameId = "cityName";
inline constexpr const char* kSearchButtonId = "btn";

// Called with nullptr on success, else with the first error.
using Done = std::function<void(std::exception_ptr error)>;

// Strips the top-level body of scroll bars, border, margin and padding in
// six steps; the first failing step stops the rest.
void FitPageBody(const Browser& browser, GCancellable* cancellable, Done done);

// Reads "value" of an element and turns it into text: a text passes
// unchanged, a number or boolean is formatted, anything else is an error.
struct ValueRead {
    std::optional<std::string> text;
    std::exception_ptr error;  // set when there is no text
};
// One element's entry of the readout's reply, {value} or {missing: id}, as
// text; `id` names the element in the error.
ValueRead ValueText(const JsValue& entry, const char* id);

struct CoordinateReadout {
    bool stale = false;  // the page changed while it was read: use nothing
    ValueRead longitude;
    std::optional<ValueRead> latitude;  // read only when the longitude was
};
// Reads "citylng", then "citylat" (the document looked up anew for each).
// `done` always runs once; for a reply about a document that is no longer
// shown it reports the readout stale.
void ReadCoordinates(const Browser& browser, GCancellable* cancellable,
                     std::function<void(CoordinateReadout)> done);

// The readout of one view, one question at a time: while the page shown
// owes an answer it is not asked again (a page that has replaced it is
// asked at once), and only the answer to the latest question, about the
// page still shown, reaches `done`; the others are dropped.
//
// Asking costs a round trip into the page process each time. Once Watch
// has put the program's watcher into the view, each document carries it in
// the program's own script world; the first question arms it, and from
// then on it tells the reader whenever either value differs from what it
// told last, looking once a second just before each read to come. A page
// that has answered a few questions in a row is not asked again: a Read
// that comes as its watcher expects answers at once from what it last
// told. A new page, one without the watcher, a read out of step with the
// looks, and every page now and then (should its watcher have stopped) are
// asked as before.
class CoordinateReader {
public:
    CoordinateReader();
    CoordinateReader(const CoordinateReader&) = delete;
    CoordinateReader& operator=(const CoordinateReader&) = delete;
    ~CoordinateReader();

    // Puts the watcher into every document the view loads from now on.
    void Watch(const Browser& browser);
    // Asks, unless the page shown still owes an answer; returns whether it
    // did (or answered from what the watcher told).
    bool Read(const Browser& browser, GCancellable* cancellable, std::function<void(CoordinateReadout)> done);
    // True while a question waits for the page's answer.
    bool Pending() const noexcept;
    // How often the watcher looks at the values (once a second, just before
    // each read of the window's timer); zero asks the page at every Read,
    // as without a watcher. For measuring other ways.
    void SetWatchPeriod(int milliseconds) noexcept;

    struct State;  // shared with the questions on their way and the watcher's reports

private:
    std::shared_ptr<State> state_;
    toolkit::GObjectPtr<WebKitUserContentManager> watched_;
    gulong reports_ = 0;
};

// The body of the readout's call, for measuring other ways of making it.
std::string_view ReadoutScript();

// Writes `placeName` unchanged into "cityName", then clicks "btn".
void SubmitSearch(const Browser& browser, const std::string& placeName, GCancellable* cancellable, Done done);

}  // namespace bridge
