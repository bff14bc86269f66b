#include "toolkit/EditBuffer.h"

#include <algorithm>
#include <string>

// GtkText sees only `shown`, the first kShownCharacters of `value`, so a
// position GtkText gives is the same in both. Each change is made to the
// value and then told to GtkText as what it did to the shown text.
struct _TalvorenEditBuffer {
    GtkEntryBuffer parent_instance;
    std::string* value;  // UTF-8, whole
    guint length;        // of value, in characters
    std::string* shown;  // UTF-8, a prefix of value
    guint shownLength;   // in characters
};

G_DEFINE_FINAL_TYPE(TalvorenEditBuffer, talvoren_edit_buffer, GTK_TYPE_ENTRY_BUFFER)

static gsize byte_offset(const std::string& text, guint position)
{
    return static_cast<gsize>(g_utf8_offset_to_pointer(text.c_str(), position) - text.c_str());
}

static bool cut_short(const TalvorenEditBuffer* self) { return self->shownLength < self->length; }

static void show_prefix(TalvorenEditBuffer* self, guint characters)
{
    self->shownLength = std::min(characters, self->length);
    self->shown->assign(*self->value, 0, byte_offset(*self->value, self->shownLength));
}

// After a change at `position` that moved text across the shown end:
// GtkText is told the shown text from there on was replaced.
static void reshow_from(TalvorenEditBuffer* self, guint position)
{
    const guint before = self->shownLength;
    if (position < before) {
        self->shownLength = position;
        self->shown->resize(byte_offset(*self->shown, position));
        gtk_entry_buffer_emit_deleted_text(GTK_ENTRY_BUFFER(self), position, before - position);
    }
    show_prefix(self, toolkit::kShownCharacters);
    if (self->shownLength > position) {
        const gsize from = byte_offset(*self->shown, position);
        gtk_entry_buffer_emit_inserted_text(GTK_ENTRY_BUFFER(self), position, self->shown->c_str() + from,
                                            self->shownLength - position);
    }
}

static const char* edit_buffer_get_text(GtkEntryBuffer* buffer, gsize* n_bytes)
{
    auto* self = TALVOREN_EDIT_BUFFER(buffer);
    if (n_bytes) *n_bytes = self->shown->size();
    return self->shown->c_str();
}

static guint edit_buffer_get_length(GtkEntryBuffer* buffer) { return TALVOREN_EDIT_BUFFER(buffer)->shownLength; }

static guint edit_buffer_insert_text(GtkEntryBuffer* buffer, guint position, const char* chars, guint n_chars)
{
    auto* self = TALVOREN_EDIT_BUFFER(buffer);
    position = std::min(position, self->shownLength);
    const auto bytes = static_cast<gsize>(g_utf8_offset_to_pointer(chars, n_chars) - chars);
    const gsize at = byte_offset(*self->value, position);
    self->value->insert(at, chars, bytes);
    self->length += n_chars;
    if (!cut_short(self)) {
        self->shown->insert(at, chars, bytes);
        self->shownLength += n_chars;
        gtk_entry_buffer_emit_inserted_text(buffer, position, chars, n_chars);
    } else {
        reshow_from(self, position);
    }
    return n_chars;
}

// Deleting all that is shown deletes the whole text (select all, then
// Delete; or a new text set): the rest is not left behind unseen.
static guint edit_buffer_delete_text(GtkEntryBuffer* buffer, guint position, guint n_chars)
{
    auto* self = TALVOREN_EDIT_BUFFER(buffer);
    position = std::min(position, self->shownLength);
    n_chars = std::min(n_chars, self->shownLength - position);
    if (n_chars == 0) return 0;
    const bool wasCut = cut_short(self);
    const guint valueChars = position == 0 && n_chars == self->shownLength ? self->length : n_chars;
    const gsize from = byte_offset(*self->value, position);
    self->value->erase(from, byte_offset(*self->value, position + valueChars) - from);
    self->length -= valueChars;
    if (!wasCut || self->length == position) {
        self->shown->erase(from, byte_offset(*self->shown, position + n_chars) - from);
        self->shownLength -= n_chars;
        gtk_entry_buffer_emit_deleted_text(buffer, position, n_chars);
    } else {
        reshow_from(self, position);
    }
    return n_chars;
}

// The text is already changed when GTK's signals run; their class
// handlers only say so.
static void edit_buffer_changed(GtkEntryBuffer* buffer)
{
    g_object_notify(G_OBJECT(buffer), "text");
    g_object_notify(G_OBJECT(buffer), "length");
}

static void edit_buffer_inserted_text(GtkEntryBuffer* buffer, guint, const char*, guint) { edit_buffer_changed(buffer); }

static void edit_buffer_deleted_text(GtkEntryBuffer* buffer, guint, guint) { edit_buffer_changed(buffer); }

static void edit_buffer_finalize(GObject* object)
{
    auto* self = TALVOREN_EDIT_BUFFER(object);
    delete self->value;
    delete self->shown;
    G_OBJECT_CLASS(talvoren_edit_buffer_parent_class)->finalize(object);
}

static void talvoren_edit_buffer_class_init(TalvorenEditBufferClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = edit_buffer_finalize;
    auto* buffer_class = GTK_ENTRY_BUFFER_CLASS(klass);
    buffer_class->get_text = edit_buffer_get_text;
    buffer_class->get_length = edit_buffer_get_length;
    buffer_class->insert_text = edit_buffer_insert_text;
    buffer_class->delete_text = edit_buffer_delete_text;
    buffer_class->inserted_text = edit_buffer_inserted_text;
    buffer_class->deleted_text = edit_buffer_deleted_text;
}

static void talvoren_edit_buffer_init(TalvorenEditBuffer* self)
{
    self->value = new std::string();
    self->shown = new std::string();
}

GtkEntryBuffer* talvoren_edit_buffer_new(void)
{
    return GTK_ENTRY_BUFFER(g_object_new(TALVOREN_TYPE_EDIT_BUFFER, nullptr));
}

const char* talvoren_edit_buffer_get_value(TalvorenEditBuffer* buffer, gsize* n_bytes)
{
    if (n_bytes) *n_bytes = buffer->value->size();
    return buffer->value->c_str();
}
