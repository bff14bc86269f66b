/*
 * Places children by numbers stored in layout properties, scaled to the font resolution when they
 * are measured and allocated. TalvorenControl gets a TalvorenDockLayout as its layout manager,
 * which keeps a TalvorenDockLayoutChild with the placement of each child; changing a property on
 * either asks for a new layout. Allocation shrinks a working rectangle as top and bottom children
 * take their strips, gives the rest to client children and then places the free ones. Setting a
 * caption adds two tagged children, which the layout recognises by their tag and places apart from
 * the others.
 */
#include "toolkit/DockLayout.h"

#include <algorithm>
#include <cmath>

// ---- TalvorenAlign -------------------------------------------------------

G_DEFINE_ENUM_TYPE(TalvorenAlign, talvoren_align,
                   G_DEFINE_ENUM_VALUE(TALVOREN_ALIGN_NONE, "none"),
                   G_DEFINE_ENUM_VALUE(TALVOREN_ALIGN_TOP, "top"),
                   G_DEFINE_ENUM_VALUE(TALVOREN_ALIGN_BOTTOM, "bottom"),
                   G_DEFINE_ENUM_VALUE(TALVOREN_ALIGN_CLIENT, "client"))

double talvoren_layout_scale(GtkWidget* widget)
{
    // The setting is in 1024ths of a dot per inch: 98304 is 96 dpi and gives 1.0, 147456 is 144
    // dpi and gives 1.5. Unset is -1, which falls back to 1.0.
    int xftDpi = -1;
    g_object_get(gtk_widget_get_settings(widget), "gtk-xft-dpi", &xftDpi, nullptr);
    return xftDpi > 0 ? (xftDpi / 1024.0) / 96.0 : 1.0;
}

// ---- TalvorenDockLayoutChild ---------------------------------------------

struct _TalvorenDockLayoutChild {
    GtkLayoutChild parent_instance;
    // Decides which numbers count: top and bottom use the height alone, client uses none of them,
    // and none uses all four.
    TalvorenAlign align;
    int left, top, width, height;
    // Read for undocked children alone; the height then acts as a lower limit.
    gboolean auto_height;  // grows downwards as its text needs
};

G_DEFINE_FINAL_TYPE(TalvorenDockLayoutChild, talvoren_dock_layout_child, GTK_TYPE_LAYOUT_CHILD)

enum {
    CHILD_PROP_0,
    CHILD_PROP_ALIGN,
    CHILD_PROP_LEFT,
    CHILD_PROP_TOP,
    CHILD_PROP_WIDTH,
    CHILD_PROP_HEIGHT,
    CHILD_PROP_AUTO_HEIGHT,
    CHILD_N_PROPS
};

// Lets the setter and getter share one mapping for the integer properties. Null means the id is
// not one of them, and both callers then warn.
static int* child_field(TalvorenDockLayoutChild* self, guint id)
{
    switch (id) {
    case CHILD_PROP_LEFT: return &self->left;
    case CHILD_PROP_TOP: return &self->top;
    case CHILD_PROP_WIDTH: return &self->width;
    case CHILD_PROP_HEIGHT: return &self->height;
    default: return nullptr;
    }
}

static void talvoren_dock_layout_child_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec)
{
    auto* self = TALVOREN_DOCK_LAYOUT_CHILD(object);
    if (id == CHILD_PROP_ALIGN) {
        self->align = static_cast<TalvorenAlign>(g_value_get_enum(value));
    } else if (id == CHILD_PROP_AUTO_HEIGHT) {
        self->auto_height = g_value_get_boolean(value);
    } else if (int* field = child_field(self, id)) {
        *field = g_value_get_int(value);
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
        // An unknown id changed nothing, so no new layout is requested.
        return;
    }
    // Reached after any known property was set, even to the value it already had.
    gtk_layout_manager_layout_changed(gtk_layout_child_get_layout_manager(GTK_LAYOUT_CHILD(self)));
}

static void talvoren_dock_layout_child_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec)
{
    auto* self = TALVOREN_DOCK_LAYOUT_CHILD(object);
    if (id == CHILD_PROP_ALIGN)
        g_value_set_enum(value, self->align);
    else if (id == CHILD_PROP_AUTO_HEIGHT)
        g_value_set_boolean(value, self->auto_height);
    else if (int* field = child_field(self, id))
        g_value_set_int(value, *field);
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

static void talvoren_dock_layout_child_class_init(TalvorenDockLayoutChildClass* klass)
{
    auto* object_class = G_OBJECT_CLASS(klass);
    object_class->set_property = talvoren_dock_layout_child_set_property;
    object_class->get_property = talvoren_dock_layout_child_get_property;
    constexpr auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    // Slot 0 stays null because GObject reserves property id 0.
    GParamSpec* specs[CHILD_N_PROPS] = {};
    specs[CHILD_PROP_ALIGN] =
        g_param_spec_enum("align", nullptr, nullptr, TALVOREN_TYPE_ALIGN, TALVOREN_ALIGN_NONE, flags);
    // Left and top may be negative, which puts a child partly or wholly outside its container;
    // width and height may not.
    specs[CHILD_PROP_LEFT] = g_param_spec_int("left", nullptr, nullptr, G_MININT, G_MAXINT, 0, flags);
    specs[CHILD_PROP_TOP] = g_param_spec_int("top", nullptr, nullptr, G_MININT, G_MAXINT, 0, flags);
    specs[CHILD_PROP_WIDTH] = g_param_spec_int("width", nullptr, nullptr, 0, G_MAXINT, 0, flags);
    specs[CHILD_PROP_HEIGHT] = g_param_spec_int("height", nullptr, nullptr, 0, G_MAXINT, 0, flags);
    specs[CHILD_PROP_AUTO_HEIGHT] = g_param_spec_boolean("auto-height", nullptr, nullptr, FALSE, flags);
    g_object_class_install_properties(object_class, CHILD_N_PROPS, specs);
}

// Nothing to set: GObject zeroes new instances, and zero is TALVOREN_ALIGN_NONE and the default of
// each property.
static void talvoren_dock_layout_child_init(TalvorenDockLayoutChild*) {}

// ---- TalvorenDockLayout --------------------------------------------------

struct _TalvorenDockLayout {
    GtkLayoutManager parent_instance;
    // Client area of the container at 96 dpi: its own size (0 = whatever
    // the parent gives) and the insets docked children keep clear of.
    int client_width, client_height;
    // Docking alone respects these; undocked children and the group box frame are placed from the
    // container's own corner.
    int inset_left, inset_top, inset_right, inset_bottom;
};

G_DEFINE_FINAL_TYPE(TalvorenDockLayout, talvoren_dock_layout, GTK_TYPE_LAYOUT_MANAGER)

enum {
    PROP_0,
    PROP_CLIENT_WIDTH,
    PROP_CLIENT_HEIGHT,
    PROP_INSET_LEFT,
    PROP_INSET_TOP,
    PROP_INSET_RIGHT,
    PROP_INSET_BOTTOM,
    N_PROPS
};

// The same scheme as child_field. Here all properties are integers, so null means an unknown id.
static int* layout_field(TalvorenDockLayout* self, guint id)
{
    switch (id) {
    case PROP_CLIENT_WIDTH: return &self->client_width;
    case PROP_CLIENT_HEIGHT: return &self->client_height;
    case PROP_INSET_LEFT: return &self->inset_left;
    case PROP_INSET_TOP: return &self->inset_top;
    case PROP_INSET_RIGHT: return &self->inset_right;
    case PROP_INSET_BOTTOM: return &self->inset_bottom;
    default: return nullptr;
    }
}

static void talvoren_dock_layout_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec)
{
    auto* self = TALVOREN_DOCK_LAYOUT(object);
    if (int* field = layout_field(self, id)) {
        *field = g_value_get_int(value);
        gtk_layout_manager_layout_changed(GTK_LAYOUT_MANAGER(self));
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

static void talvoren_dock_layout_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec)
{
    if (int* field = layout_field(TALVOREN_DOCK_LAYOUT(object), id))
        g_value_set_int(value, *field);
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

// Rounds to the nearest pixel, halves away from zero: 10 at 1.25 is 12.5 and gives 13, -10 gives
// -13. Each number is rounded by itself, so at 1.5 a left of 1 and a width of 1 end at 2 + 2 = 4,
// while an edge given as 2 lands on 3.
static int scaled(double scale, int value) { return static_cast<int>(std::lround(value * scale)); }

// Parts of a group box behind the children: the frame line, then the caption.
enum BackdropPart { NOT_BACKDROP, BACKDROP_FRAME, BACKDROP_CAPTION };

// A child without the tag yields a null pointer and so 0, which is why NOT_BACKDROP has to remain
// the first value of the enum.
static BackdropPart backdrop_part(GtkWidget* child)
{
    return static_cast<BackdropPart>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(child), "talvoren-backdrop")));
}

static bool is_backdrop(GtkWidget* child) { return backdrop_part(child) != NOT_BACKDROP; }

static void talvoren_dock_layout_measure(GtkLayoutManager* manager, GtkWidget* widget, GtkOrientation orientation,
                                         int, int* minimum, int* natural, int* minimum_baseline,
                                         int* natural_baseline)
{
    auto* self = TALVOREN_DOCK_LAYOUT(manager);
    // The answer depends on this number alone: a client width of 400 at scale 1.5 asks for 600,
    // both as minimum and as natural size. With 0 the container asks for nothing.
    int size = orientation == GTK_ORIENTATION_HORIZONTAL ? self->client_width : self->client_height;
    // Children are placed, not packed: they ask for nothing of the parent,
    // but they must still be measured before they are allocated.
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (gtk_widget_should_layout(child)) gtk_widget_measure(child, orientation, -1, nullptr, nullptr, nullptr, nullptr);
    *minimum = *natural = scaled(talvoren_layout_scale(widget), size);
    *minimum_baseline = *natural_baseline = -1;
}

// Puts a child at exactly the given rectangle, even below the child's own minimum size.
static void place(GtkWidget* child, int x, int y, int width, int height)
{
    int ignored;
    // Measured for the sake of the call: GTK expects a widget to be measured before it is
    // allocated, and the results are dropped.
    gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &ignored, nullptr, nullptr, nullptr);
    gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, width, &ignored, nullptr, nullptr, nullptr);
    const graphene_point_t origin = GRAPHENE_POINT_INIT(float(x), float(y));
    GskTransform* at = gsk_transform_translate(nullptr, &origin);
    // Docked strips can use up more than the container has, leaving a negative remainder; it
    // becomes 0 here. The allocation takes over the transform, so it is not released afterwards.
    gtk_widget_allocate(child, std::max(width, 0), std::max(height, 0), -1, at);
}

// A group box: the caption at the top left, the frame line through its middle.
static void place_backdrop(GtkWidget* part, double scale, int width, int height)
{
    // Relies on the caption directly following the frame among the children, the order in which
    // talvoren_control_set_caption inserts them. Both parts need the caption's height.
    GtkWidget* caption = backdrop_part(part) == BACKDROP_CAPTION ? part : gtk_widget_get_next_sibling(part);
    int captionWidth = 0, captionHeight = 0;
    gtk_widget_measure(caption, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &captionWidth, nullptr, nullptr);
    gtk_widget_measure(caption, GTK_ORIENTATION_VERTICAL, -1, nullptr, &captionHeight, nullptr, nullptr);
    // The frame starts half a caption down and still ends at the bottom edge: with a caption 17
    // high in a container of 100, it starts at 8 and is 92 high.
    if (part == caption)
        place(part, scaled(scale, 6), 0, captionWidth, captionHeight);
    else
        place(part, 0, captionHeight / 2, width, height - captionHeight / 2);
}

static void talvoren_dock_layout_allocate(GtkLayoutManager* manager, GtkWidget* widget, int width, int height, int)
{
    auto* self = TALVOREN_DOCK_LAYOUT(manager);
    const double scale = talvoren_layout_scale(widget);
    // These four edges bound the space still free for docking. At scale 1 without insets and 200
    // high, top children of 30 and 20 go to y 0 and 30, a bottom child of 25 goes to 175, and a
    // client child gets 50 to 175.
    int left = scaled(scale, self->inset_left), top = scaled(scale, self->inset_top);
    int right = width - scaled(scale, self->inset_right), bottom = height - scaled(scale, self->inset_bottom);

    auto dock_child = [&](GtkWidget* child) {
        return TALVOREN_DOCK_LAYOUT_CHILD(gtk_layout_manager_get_layout_child(manager, child));
    };
    // Docked children first, top then bottom then the rest, as a form lays
    // out its controls; within each kind in child order.
    for (TalvorenAlign pass : {TALVOREN_ALIGN_TOP, TALVOREN_ALIGN_BOTTOM, TALVOREN_ALIGN_CLIENT, TALVOREN_ALIGN_NONE}) {
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
             child = gtk_widget_get_next_sibling(child)) {
            // A hidden child is passed over and takes no strip, so the others move up into its
            // place.
            if (!gtk_widget_should_layout(child)) continue;
            // The outer loop visits the children four times; the frame and caption are placed in
            // the last pass and skipped in the others. They never reach the alignment test, where
            // their default would count as undocked.
            if (is_backdrop(child)) {
                if (pass == TALVOREN_ALIGN_NONE) place_backdrop(child, scale, width, height);
                continue;
            }
            auto* c = dock_child(child);
            if (c->align != pass) continue;
            switch (pass) {
            case TALVOREN_ALIGN_TOP: {
                int h = scaled(scale, c->height);
                place(child, left, top, right - left, h);
                // The next top child starts where this one ends.
                top += h;
                break;
            }
            case TALVOREN_ALIGN_BOTTOM: {
                int h = scaled(scale, c->height);
                // The first bottom child lies lowest and later ones stack above it.
                place(child, left, bottom - h, right - left, h);
                bottom -= h;
                break;
            }
            case TALVOREN_ALIGN_CLIENT:
                // The edges are not moved, so several client children all get the same rectangle
                // and overlap.
                place(child, left, top, right - left, bottom - top);
                break;
            case TALVOREN_ALIGN_NONE: {
                const int w = scaled(scale, c->width);
                int h = scaled(scale, c->height);
                // The text is measured at the final width, since wrapping decides its height: with
                // a height of 20 and text that needs 34 the child gets 34, with text that needs 15
                // it keeps 20.
                if (c->auto_height) {
                    int natural = 0;
                    gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, w, nullptr, &natural, nullptr, nullptr);
                    h = std::max(h, natural);
                }
                // Measured from the container's corner, regardless of insets and docked strips, so
                // an undocked child may overlap docked ones.
                place(child, scaled(scale, c->left), scaled(scale, c->top), w, h);
                break;
            }
            }
        }
    }
}

static void talvoren_dock_layout_class_init(TalvorenDockLayoutClass* klass)
{
    auto* object_class = G_OBJECT_CLASS(klass);
    object_class->set_property = talvoren_dock_layout_set_property;
    object_class->get_property = talvoren_dock_layout_get_property;
    auto* manager_class = GTK_LAYOUT_MANAGER_CLASS(klass);
    // Makes GTK create this type for each child, which the cast in talvoren_dock_layout_allocate
    // counts on.
    manager_class->layout_child_type = TALVOREN_TYPE_DOCK_LAYOUT_CHILD;
    manager_class->measure = talvoren_dock_layout_measure;
    manager_class->allocate = talvoren_dock_layout_allocate;
    // Neither dimension depends on the other, as the measure function ignores the size it is
    // given.
    manager_class->get_request_mode = [](GtkLayoutManager*, GtkWidget*) { return GTK_SIZE_REQUEST_CONSTANT_SIZE; };

    constexpr auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    GParamSpec* specs[N_PROPS] = {};
    // Indexed by property id, so the order must match the enum above; a new property needs its
    // entry at the same position.
    const char* names[N_PROPS] = {nullptr,     "client-width", "client-height", "inset-left",
                                  "inset-top", "inset-right",  "inset-bottom"};
    for (int id = 1; id < N_PROPS; ++id) specs[id] = g_param_spec_int(names[id], nullptr, nullptr, 0, G_MAXINT, 0, flags);
    g_object_class_install_properties(object_class, N_PROPS, specs);
}

// Zeroed fields match the defaults: no size of its own and no insets.
static void talvoren_dock_layout_init(TalvorenDockLayout*) {}

// ---- TalvorenControl -----------------------------------------------------

struct _TalvorenControl {
    GtkWidget parent_instance;
    // A group box's frame line and its caption, drawn behind the children.
    GtkWidget* frame;
    // Both are null until a caption is first set. They are borrowed pointers, as the widgets
    // belong to this control as its children.
    GtkWidget* caption;
};

G_DEFINE_FINAL_TYPE(TalvorenControl, talvoren_control, GTK_TYPE_WIDGET)

enum { CONTROL_PROP_0, CONTROL_PROP_CAPTION, CONTROL_N_PROPS };

// The two widgets are made on the first call, whatever the text, and reused afterwards. A null or
// empty caption blanks the label but leaves the frame in place.
static void talvoren_control_set_caption(TalvorenControl* self, const char* caption)
{
    if (!self->frame) {
        // Drawing only: the group box itself carries the caption as its name.
        self->frame = GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr));
        self->caption = gtk_label_new(nullptr);
        gtk_accessible_update_state(GTK_ACCESSIBLE(self->caption), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
        gtk_widget_add_css_class(self->frame, "frame-line");
        gtk_widget_add_css_class(self->caption, "caption");
        // The tags are what the layout goes by; without them both widgets would be laid out as
        // ordinary children with zero width and height.
        g_object_set_data(G_OBJECT(self->frame), "talvoren-backdrop", GINT_TO_POINTER(BACKDROP_FRAME));
        g_object_set_data(G_OBJECT(self->caption), "talvoren-backdrop", GINT_TO_POINTER(BACKDROP_CAPTION));
        // First among the children, so drawn below them; the caption over the line.
        gtk_widget_insert_after(self->caption, GTK_WIDGET(self), nullptr);
        // Inserting after null means first place, so the frame, inserted second, ends up ahead of
        // the caption. place_backdrop needs this order as well.
        gtk_widget_insert_after(self->frame, GTK_WIDGET(self), nullptr);
        // Pointer events pass through the frame and caption to whatever lies beneath them.
        gtk_widget_set_can_target(self->frame, FALSE);
        gtk_widget_set_can_target(self->caption, FALSE);
    }
    gtk_label_set_text(GTK_LABEL(self->caption), caption ? caption : "");
    if (caption && *caption) gtk_accessible_update_property(GTK_ACCESSIBLE(self), GTK_ACCESSIBLE_PROPERTY_LABEL, caption, -1);
}

static void talvoren_control_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec)
{
    if (id == CONTROL_PROP_CAPTION)
        talvoren_control_set_caption(TALVOREN_CONTROL(object), g_value_get_string(value));
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

static void talvoren_control_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec)
{
    auto* self = TALVOREN_CONTROL(object);
    // Null before a caption was ever set, an empty string after one was set to null.
    if (id == CONTROL_PROP_CAPTION)
        g_value_set_string(value, self->caption ? gtk_label_get_text(GTK_LABEL(self->caption)) : nullptr);
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

static void talvoren_control_dispose(GObject* object)
{
    auto* self = TALVOREN_CONTROL(object);
    // Cleared before the children go, so that reading the caption afterwards finds null and not a
    // destroyed label. Dispose can run more than once; the loop then finds no child.
    self->frame = self->caption = nullptr;
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(self))) gtk_widget_unparent(child);
    // A GtkWidget subclass has to unparent its own children, and this must happen before the
    // parent class finishes the disposal.
    G_OBJECT_CLASS(talvoren_control_parent_class)->dispose(object);
}

// Tab walks the children in their order, which is their creation order,
// not in order of their place on screen as GTK would.
static gboolean talvoren_control_focus(GtkWidget* widget, GtkDirectionType direction)
{
    // Arrow keys and the other directions keep GTK's own handling.
    if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD)
        return GTK_WIDGET_CLASS(talvoren_control_parent_class)->focus(widget, direction);
    const bool forward = direction == GTK_DIR_TAB_FORWARD;
    auto step = [forward](GtkWidget* child) {
        return forward ? gtk_widget_get_next_sibling(child) : gtk_widget_get_prev_sibling(child);
    };
    GtkWidget* child = gtk_widget_get_focus_child(widget);
    if (child) {
        // The child that holds the focus is asked first, as it may be a container with more stops
        // inside. With children A, B and C and the focus in B, Tab tries B, then C.
        if (gtk_widget_child_focus(child, direction)) return TRUE;
        child = step(child);
    } else {
        // Focus comes from outside: Tab enters at the first child, Shift+Tab at the last.
        child = forward ? gtk_widget_get_first_child(widget) : gtk_widget_get_last_child(widget);
    }
    for (; child; child = step(child))
        if (gtk_widget_child_focus(child, direction)) return TRUE;
    // No child took the focus, so the parent goes on to the control's neighbours; there is no
    // wrapping round here.
    return FALSE;
}

static void talvoren_control_class_init(TalvorenControlClass* klass)
{
    GTK_WIDGET_CLASS(klass)->focus = talvoren_control_focus;
    auto* object_class = G_OBJECT_CLASS(klass);
    object_class->set_property = talvoren_control_set_property;
    object_class->get_property = talvoren_control_get_property;
    object_class->dispose = talvoren_control_dispose;
    g_object_class_install_property(
        object_class, CONTROL_PROP_CAPTION,
        g_param_spec_string("caption", nullptr, nullptr, nullptr,
                            static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    // Gives each control its own TalvorenDockLayout, so client size and insets are set per control
    // through its layout manager.
    gtk_widget_class_set_layout_manager_type(GTK_WIDGET_CLASS(klass), TALVOREN_TYPE_DOCK_LAYOUT);
    gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "control");
}

// The layout manager comes from the class and the caption widgets are made on demand, so a new
// control starts without children.
static void talvoren_control_init(TalvorenControl*) {}
