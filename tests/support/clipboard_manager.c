/* A minimal desktop clipboard manager for the tests: owns CLIPBOARD_MANAGER,
 * and on SAVE_TARGETS copies the text targets of the CLIPBOARD owner, then
 * takes CLIPBOARD itself and serves them. Small texts only (no INCR).
 * "-v" logs every request's atoms to stderr. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* A single X client with one event loop: it claims CLIPBOARD_MANAGER, then answers requests and
   keeps one save at a time as a state machine in `save`. A SAVE_TARGETS request starts it; each
   SelectionNotify stores one copy and asks for the next text target, until the copies move to
   `saved`, CLIPBOARD is taken and the requestor gets its answer. Control returns to the loop
   between asking and receiving, so this window can even read from itself when it is the owner. The
   window and atoms must exist before the first event is handled. */
#define MAX_TARGETS 32
/* Counted from each conversion request, not over the whole save: three targets that each take 2 s
   finish in about 6 s without reaching it. */
#define STEP_TIMEOUT_MS 3000

/* One target's data as XGetWindowProperty returned it, so `data` is released with XFree. `items`
   counts units of `format` bits, which is the form XChangeProperty takes back unchanged. */
typedef struct {
    Atom target, type;
    int format;
    unsigned char* data;
    unsigned long items;
} Saved;

static Display* display;
static Window window;
static int verbose;
static Atom aClipboard, aManager, aSaveTargets, aTargets, aTimestamp, aIncr, aNull, aFetch, aStamp;
static const char* const kTextTargets[] = {
    "UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT", "COMPOUND_TEXT",
};

/* What is served as CLIPBOARD once a save has finished. */
static Saved saved[MAX_TARGETS];
static int savedCount;
static Time ownedSince;

/* The save in progress, if any. */
static struct {
    int active;
    XSelectionRequestEvent request;
    /* Set while the awaited answer is the owner's TARGETS list, so that OnFetched reads it as
       atoms and not as text to keep. */
    int askedTargets;
    Atom wanted[MAX_TARGETS];
    /* `next` indexes the target being fetched: FetchNext moves it past targets that are not text,
       OnFetched past one that was answered or refused. */
    int wantedCount, next;
    Saved got[MAX_TARGETS];
    int gotCount;
    long deadline;
} save;

static void Log(const char* format, ...)
{
    if (!verbose) return;
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fflush(stderr);
}

/* The text lives in one static buffer and holds only until the next call. */
static const char* Name(Atom atom)
{
    static char buffer[256];
    if (atom == None) return "None";
    char* name = XGetAtomName(display, atom);
    snprintf(buffer, sizeof buffer, "%s", name ? name : "?");
    if (name) XFree(name);
    return buffer;
}

/* Requestors may vanish mid-transfer; their errors must not end us. */
static int IgnoreErrors(Display* d, XErrorEvent* e)
{
    (void)d;
    Log("X error %d (request %d)\n", e->error_code, e->request_code);
    return 0;
}

/* The monotonic clock keeps deadlines right when the wall clock is set. 12 s and 345678901 ns give
   12345. */
static long NowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

static int IsTextTarget(Atom atom)
{
    for (size_t i = 0; i < sizeof kTextTargets / sizeof *kTextTargets; ++i)
        if (atom == XInternAtom(display, kTextTargets[i], False)) return 1;
    return 0;
}

/* A server timestamp, from a property change on our own window. */
static Time ServerTime(void)
{
    /* Appending nothing leaves the property as it is, yet the server still reports a change,
       stamped with its own time. */
    XChangeProperty(display, window, aStamp, XA_STRING, 8, PropModeAppend, NULL, 0);
    XEvent event;
    /* Only property events of this window are taken off the queue; requests that arrive meanwhile
       wait there for the main loop. */
    XWindowEvent(display, window, PropertyChangeMask, &event);
    while (event.xproperty.atom != aStamp) XWindowEvent(display, window, PropertyChangeMask, &event);
    return event.xproperty.time;
}

/* The data must already be in `property` when this is sent, as the requestor reads it on receipt.
   None tells it that the conversion was refused. */
static void Reply(const XSelectionRequestEvent* request, Atom property)
{
    XEvent reply;
    memset(&reply, 0, sizeof reply);
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request->requestor;
    reply.xselection.selection = request->selection;
    reply.xselection.target = request->target;
    reply.xselection.property = property;
    reply.xselection.time = request->time;
    XSendEvent(display, request->requestor, False, NoEventMask, &reply);
    XFlush(display);
}

static void FreeSaved(Saved* list, int* count)
{
    for (int i = 0; i < *count; ++i) XFree(list[i].data);
    *count = 0;
}

/* Asks the CLIPBOARD owner for the next wanted target, or ends the save. */
static void FetchNext(void);

/* Answers the stored request whichever way the save ended. A success with nothing copied, as when
   the owner offered only images, is turned into a failure and CLIPBOARD stays with its owner. */
static void FinishSave(int success)
{
    if (success && save.gotCount > 0) {
        /* The earlier copies are freed only now, because the owner just read may have been this
           window serving them. */
        FreeSaved(saved, &savedCount);
        memcpy(saved, save.got, sizeof save.got);
        savedCount = save.gotCount;
        save.gotCount = 0;
        ownedSince = ServerTime();
        XSetSelectionOwner(display, aClipboard, window, ownedSince);
        /* XSetSelectionOwner returns no verdict, and the server ignores a claim older than the
           last change of owner, so the result is asked for. */
        success = XGetSelectionOwner(display, aClipboard) == window;
    } else {
        FreeSaved(save.got, &save.gotCount);
        success = 0;
    }
    const XSelectionRequestEvent* request = &save.request;
    Atom property = request->property;
    if (success && property != None)
        XChangeProperty(display, request->requestor, property, aNull, 32, PropModeReplace, NULL, 0);
    Log("save %s, %d targets kept\n", success ? "done" : "failed", savedCount);
    /* None would mean refusal, so a request that named no property gets its target atom in that
       place. */
    Reply(request, success ? (property != None ? property : request->target) : None);
    save.active = 0;
}

/* Sends one request and returns; OnFetched calls it again. With TARGETS, UTF8_STRING and image/png
   wanted, it skips index 0, fetches index 1, then runs on to 3 and finishes the save. */
static void FetchNext(void)
{
    while (save.next < save.wantedCount && !IsTextTarget(save.wanted[save.next])) ++save.next;
    if (save.next >= save.wantedCount) {
        FinishSave(1);
        return;
    }
    Log("fetching %s\n", Name(save.wanted[save.next]));
    /* One property serves for every target, since a single conversion is under way at a time and
       OnFetched deletes the property as it reads it. */
    XConvertSelection(display, aClipboard, save.wanted[save.next], aFetch, window, CurrentTime);
    XFlush(display);
    save.deadline = NowMs() + STEP_TIMEOUT_MS;
}

static void SetWanted(const Atom* atoms, unsigned long count)
{
    save.wantedCount = 0;
    for (unsigned long i = 0; i < count && save.wantedCount < MAX_TARGETS; ++i) {
        Log("  offered %s\n", Name(atoms[i]));
        save.wanted[save.wantedCount++] = atoms[i];
    }
    save.next = 0;
}

static void StartSave(const XSelectionRequestEvent* request)
{
    /* `save` has room for one request, so a second one is refused at once and not queued. */
    if (save.active || XGetSelectionOwner(display, aClipboard) == None) {
        Reply(request, None);
        return;
    }
    /* Nothing leaks here: FinishSave has either freed the data in `got` or handed it to `saved`. */
    memset(&save, 0, sizeof save);
    save.active = 1;
    save.request = *request;
    if (request->property != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = NULL;
        /* The requestor may list the targets it wants in the property it named. It is not deleted,
           and FinishSave later writes the reply there. */
        if (XGetWindowProperty(display, request->requestor, request->property, 0, MAX_TARGETS, False, XA_ATOM, &type,
                               &format, &count, &after, &data) == Success &&
            type == XA_ATOM && format == 32 && count > 0)
            SetWanted((const Atom*)data, count);
        if (data) XFree(data);
    }
    /* Reached too when a property was named but is missing, empty or not a list of atoms. */
    if (save.wantedCount == 0) {
        Log("no list given: asking for TARGETS\n");
        save.askedTargets = 1;
        XConvertSelection(display, aClipboard, aTargets, aFetch, window, CurrentTime);
        XFlush(display);
        save.deadline = NowMs() + STEP_TIMEOUT_MS;
        return;
    }
    FetchNext();
}

static void OnFetched(const XSelectionEvent* event)
{
    if (!save.active || event->selection != aClipboard) return;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = NULL;
    /* A refusal (property None) or an INCR transfer counts as no data: that target is passed over
       and the save goes on. */
    int ok = event->property != None &&
             XGetWindowProperty(display, window, event->property, 0, 0x1fffffff, True, AnyPropertyType, &type,
                                &format, &count, &after, &data) == Success &&
             type != None && type != aIncr;
    Log("got %s as %s (%lu items)\n", Name(event->target), ok ? Name(type) : "nothing", ok ? count : 0UL);
    if (save.askedTargets) {
        /* Cleared first, so the next answer is taken as text. If the list could not be read,
           `wanted` stays empty and FetchNext ends the save as failed. */
        save.askedTargets = 0;
        if (ok && type == XA_ATOM && format == 32) SetWanted((const Atom*)data, count);
        if (data) XFree(data);
        FetchNext();
        return;
    }
    if (ok && save.gotCount < MAX_TARGETS) {
        Saved* s = &save.got[save.gotCount++];
        s->target = event->target;
        s->type = type;
        s->format = format;
        s->data = data;
        s->items = count;
    } else if (data) {
        XFree(data);
    }
    ++save.next;
    FetchNext();
}

static void ServeClipboard(const XSelectionRequestEvent* request)
{
    /* Older requestors name no property and expect the data in one called after the target. */
    Atom property = request->property != None ? request->property : request->target;
    if (request->target == aTargets) {
        /* Two places more than `saved` can hold, for TARGETS and TIMESTAMP. */
        Atom list[MAX_TARGETS + 2];
        int n = 0;
        list[n++] = aTargets;
        list[n++] = aTimestamp;
        for (int i = 0; i < savedCount; ++i) list[n++] = saved[i].target;
        XChangeProperty(display, request->requestor, property, XA_ATOM, 32, PropModeReplace, (unsigned char*)list, n);
        Reply(request, property);
        return;
    }
    if (request->target == aTimestamp) {
        /* Xlib takes format 32 data as an array of long, even where long has 64 bits. */
        long stamp = (long)ownedSince;
        XChangeProperty(display, request->requestor, property, XA_INTEGER, 32, PropModeReplace,
                        (unsigned char*)&stamp, 1);
        Reply(request, property);
        return;
    }
    for (int i = 0; i < savedCount; ++i) {
        if (saved[i].target != request->target) continue;
        XChangeProperty(display, request->requestor, property, saved[i].type, saved[i].format, PropModeReplace,
                        saved[i].data, (int)saved[i].items);
        Reply(request, property);
        return;
    }
    Reply(request, None);
}

static void OnRequest(const XSelectionRequestEvent* request)
{
    Log("request %s", Name(request->selection));
    Log(" for %s", Name(request->target));
    Log(" into %s\n", Name(request->property));
    if (request->selection == aManager && request->target == aSaveTargets)
        StartSave(request);
    else if (request->selection == aClipboard && savedCount > 0)
        ServeClipboard(request);
    else
        Reply(request, None);
}

int main(int argc, char** argv)
{
    verbose = argc > 1 && strcmp(argv[1], "-v") == 0;
    display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "clipboard manager: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);
    aClipboard = XInternAtom(display, "CLIPBOARD", False);
    aManager = XInternAtom(display, "CLIPBOARD_MANAGER", False);
    aSaveTargets = XInternAtom(display, "SAVE_TARGETS", False);
    aTargets = XInternAtom(display, "TARGETS", False);
    aTimestamp = XInternAtom(display, "TIMESTAMP", False);
    aIncr = XInternAtom(display, "INCR", False);
    aNull = XInternAtom(display, "NULL", False);
    aFetch = XInternAtom(display, "TEST_CLIPBOARD_MANAGER_DATA", False);
    aStamp = XInternAtom(display, "TEST_CLIPBOARD_MANAGER_TIME", False);

    XSetWindowAttributes attributes;
    attributes.event_mask = PropertyChangeMask;
    window = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                           CopyFromParent, CWEventMask, &attributes);
    const Time since = ServerTime();
    /* Asked before the claim, which would oust a running manager, and again after it, in case
       another client came first. */
    if (XGetSelectionOwner(display, aManager) != None) {
        fprintf(stderr, "clipboard manager: another one is running\n");
        return 1;
    }
    XSetSelectionOwner(display, aManager, window, since);
    if (XGetSelectionOwner(display, aManager) != window) {
        fprintf(stderr, "clipboard manager: cannot own CLIPBOARD_MANAGER\n");
        return 1;
    }
    /* ICCCM: announce the new manager selection owner on the root window. */
    XEvent announce;
    memset(&announce, 0, sizeof announce);
    announce.xclient.type = ClientMessage;
    announce.xclient.window = DefaultRootWindow(display);
    announce.xclient.message_type = XInternAtom(display, "MANAGER", False);
    announce.xclient.format = 32;
    announce.xclient.data.l[0] = (long)since;
    announce.xclient.data.l[1] = (long)aManager;
    announce.xclient.data.l[2] = (long)window;
    XSendEvent(display, DefaultRootWindow(display), False, StructureNotifyMask, &announce);
    XFlush(display);
    Log("ready\n");

    struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
    for (;;) {
        /* The queue is emptied before poll, because events Xlib has already read no longer make
           the connection readable. */
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            switch (event.type) {
            case SelectionRequest:
                OnRequest(&event.xselectionrequest);
                break;
            case SelectionNotify:
                OnFetched(&event.xselection);
                break;
            case SelectionClear:
                Log("lost %s\n", Name(event.xselectionclear.selection));
                if (event.xselectionclear.selection == aManager) return 0;
                /* Something newer was copied. With no copies left, OnRequest refuses CLIPBOARD
                   requests. */
                if (event.xselectionclear.selection == aClipboard) FreeSaved(saved, &savedCount);
                break;
            default:
                break;
            }
        }
        /* An owner that never answers fails the save instead of stalling it. */
        if (save.active && NowMs() > save.deadline) {
            Log("no answer from the CLIPBOARD owner\n");
            FinishSave(0);
        }
        /* The limit on the sleep lets an expired deadline be noticed within about 200 ms when no
           event comes. */
        poll(&connection, 1, 200);
    }
}
