/*
 * Emits a "timer" signal from a GLib timeout for as long as the object is enabled and its interval
 * is above zero. Initialisation and property changes both end in talvoren_timer_update, which
 * removes the old source before adding a new one, so an object has at most one source. Dispose
 * removes the last.
 */
#include "toolkit/Timer.h"

struct _TalvorenTimer {
    GObject parent_instance;
    guint interval;  // milliseconds
    gboolean enabled;
    // Id of the armed timeout, 0 when there is none.
    guint source;
};

G_DEFINE_FINAL_TYPE(TalvorenTimer, talvoren_timer, G_TYPE_OBJECT)

enum { PROP_0, PROP_INTERVAL, PROP_ENABLED, N_PROPS };
enum { SIGNAL_TIMER, N_SIGNALS };
static guint signals[N_SIGNALS];

// A handler may disable the timer or change its interval while the signal runs. That destroys the
// current source, and returning G_SOURCE_CONTINUE does not bring it back.
static gboolean talvoren_timer_tick(gpointer data)
{
    g_signal_emit(data, signals[SIGNAL_TIMER], 0);
    return G_SOURCE_CONTINUE;
}

// (Re)arms the source so a new interval counts from now.
static void talvoren_timer_update(TalvorenTimer* self)
{
    // Also sets the id to 0, and does nothing if it is 0 already, so a dead id is never removed
    // twice.
    g_clear_handle_id(&self->source, g_source_remove);
    // An interval of 0 means stopped, even when enabled; a timeout of 0 would fire on each turn of
    // the main loop.
    if (self->enabled && self->interval > 0) {
        // The wait starts afresh: going from 1000 to 5000 after 900 ms gives the next tick at
        // about 5900 ms. The source holds no reference to the timer, only its pointer.
        self->source = g_timeout_add(self->interval, talvoren_timer_tick, self);
        g_source_set_name_by_id(self->source, "[talvoren] Timer");
    }
}

static void talvoren_timer_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec)
{
    auto* self = TALVOREN_TIMER(object);
    switch (id) {
    case PROP_INTERVAL: self->interval = g_value_get_uint(value); break;
    case PROP_ENABLED: self->enabled = g_value_get_boolean(value); break;
    // Returns instead of breaking, so an unknown id does not restart the wait. Writing a known
    // property does, even with an unchanged value.
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); return;
    }
    talvoren_timer_update(self);
}

static void talvoren_timer_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec)
{
    auto* self = TALVOREN_TIMER(object);
    switch (id) {
    case PROP_INTERVAL: g_value_set_uint(value, self->interval); break;
    case PROP_ENABLED: g_value_set_boolean(value, self->enabled); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

static void talvoren_timer_dispose(GObject* object)
{
    // Without this the source would tick on a freed object. Dispose can run more than once; the
    // cleared id makes a repeat harmless.
    g_clear_handle_id(&TALVOREN_TIMER(object)->source, g_source_remove);
    G_OBJECT_CLASS(talvoren_timer_parent_class)->dispose(object);
}

static void talvoren_timer_class_init(TalvorenTimerClass* klass)
{
    auto* object_class = G_OBJECT_CLASS(klass);
    object_class->set_property = talvoren_timer_set_property;
    object_class->get_property = talvoren_timer_get_property;
    object_class->dispose = talvoren_timer_dispose;
    // There is no construct flag, so GObject does not apply the defaults given below;
    // talvoren_timer_init has to set the same values itself.
    constexpr auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(object_class, PROP_INTERVAL,
                                    g_param_spec_uint("interval", nullptr, nullptr, 0, G_MAXUINT, 1000, flags));
    g_object_class_install_property(object_class, PROP_ENABLED,
                                    g_param_spec_boolean("enabled", nullptr, nullptr, TRUE, flags));
    signals[SIGNAL_TIMER] =
        g_signal_new("timer", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
}

static void talvoren_timer_init(TalvorenTimer* self)
{
    // Keep equal to the defaults in the property specs. The timer is armed from birth, and a
    // property set later re-arms it.
    self->interval = 1000;
    self->enabled = TRUE;
    talvoren_timer_update(self);
}
