#include "toolkit/EditBuffer.h"

#include <algorithm>
#include <string>

struct _TalvorenEditBuffer {
    GtkEntryBuffer parent_instance;
    std::string* text;  // UTF-8
    guint length;       // in characters
};

G_DEFINE_FINAL_TYPE(TalvorenEditBuffer, talvoren_edit_buffer, GTK_TYPE_ENTRY_BUFFER)

static gsize byte_offset(const std::string& text, guint position)
{
    return static_cast<gsize>(g_utf8_offset_to_pointer(text.c_str(), position) - text.c_str());
}

static const char* edit_buffer_get_text(GtkEntryBuffer* buffer, gsize* n_bytes)
{
    auto* self = TALVOREN_EDIT_BUFFER(buffer);
    if (n_bytes) *n_bytes = self->text->size();
    return self->text->c_str();
}

static guint edit_buffer_get_length(GtkEntryBuffer* buffer) { return TALVOREN_EDIT_BUFFER(buffer)->length; }

// GTK changes a buffer's text in the class handlers of "inserted-text" and
// "deleted-text"; the insert and delete calls only clamp and emit.
static guint edit_buffer_insert_text(GtkEntryBuffer* buffer, guint position, const char* chars, guint n_chars)
{
    gtk_entry_buffer_emit_inserted_text(buffer, std::min(position, TALVOREN_EDIT_BUFFER(buffer)->length), chars,
                                        n_chars);
    return n_chars;
}

static guint edit_buffer_delete_text(GtkEntryBuffer* buffer, guint position, guint n_chars)
{
    const guint length = TALVOREN_EDIT_BUFFER(buffer)->length;
    position = std::min(position, length);
    n_chars = std::min(n_chars, length - position);
    if (n_chars > 0) gtk_entry_buffer_emit_deleted_text(buffer, position, n_chars);
    return n_chars;
}

static void edit_buffer_inserted_text(GtkEntryBuffer* buffer, guint position, const char* chars, guint n_chars)
{
    auto* self = TALVOREN_EDIT_BUFFER(buffer);
    const auto bytes = static_cast<gsize>(g_utf8_offset_to_pointer(chars, n_chars) - chars);
    self->text->insert(byte_offset(*self->text, position), chars, bytes);
    self->length += n_chars;
    g_object_notify(G_OBJECT(buffer), "text");
    g_object_notify(G_OBJECT(buffer), "length");
}

static void edit_buffer_deleted_text(GtkEntryBuffer* buffer, guint position, guint n_chars)
{
    auto* self = TALVOREN_EDIT_BUFFER(buffer);
    const gsize from = byte_offset(*self->text, position);
    const gsize to = byte_offset(*self->text, position + n_chars);
    self->text->erase(from, to - from);
    self->length -= n_chars;
    g_object_notify(G_OBJECT(buffer), "text");
    g_object_notify(G_OBJECT(buffer), "length");
}

static void edit_buffer_finalize(GObject* object)
{
    delete TALVOREN_EDIT_BUFFER(object)->text;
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

static void talvoren_edit_buffer_init(TalvorenEditBuffer* self) { self->text = new std::string(); }

GtkEntryBuffer* talvoren_edit_buffer_new(void)
{
    return GTK_ENTRY_BUFFER(g_object_new(TALVOREN_TYPE_EDIT_BUFFER, nullptr));
}
