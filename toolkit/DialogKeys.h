// Enter and the default button, as dialog boxes handle them.
//
// GTK leaves Enter to the focused widget; a form expects more:
//  - Enter (no Shift/Ctrl/Alt) on a control that is not a button clicks
//    the window's default button, when that button can take the focus;
//  - the default button is the window's own state, kept while the button
//    is hidden (GTK drops its default widget when a notebook page switch
//    hides it) and drawn as default whenever it is shown;
//  - on a button, Enter clicks that button (GTK does this itself);
//  - Enter is handled before the key reaches the edit box, so the box's
//    own "key-press" only sees an Enter that was not taken as a dialog key.
// In an edit box Enter is taken after the input method had it (the box's
// activate), so the Enter that commits a composition belongs to the input
// method and is no dialog key.
//
// TalvorenEdit is the edit box of such a window. Its "key-press" signal
// (guint32 character) is raised for every character that typing produces
// (what the input method commits, one signal per character), for
// Backspace and for Enter; Tab, Delete, arrows and the like raise none, nor
// do keys the input method takes for a composition. Its text has no
// length cap, though it shows only the beginning of a very long one (see
// EditBuffer.h); copying it all from the box copies it whole.
#pragma once

#include <gtk/gtk.h>

#include <string_view>

G_BEGIN_DECLS

#define TALVOREN_TYPE_EDIT (talvoren_edit_get_type())
G_DECLARE_FINAL_TYPE(TalvorenEdit, talvoren_edit, TALVOREN, EDIT, GtkEntry)

G_END_DECLS

namespace toolkit {

// Installs the dialog-key handling on `window`, once.
void InstallDialogKeys(GtkWindow* window);

// Makes `button` the default button of `window` from now on.
void SetDefaultButton(GtkWindow* window, GtkWidget* button);
GtkWidget* DefaultButton(GtkWindow* window);

// The whole text of `edit`, of which it may show only the beginning.
std::string_view EditValue(TalvorenEdit* edit);

// Clicks `button` exactly as a press would, at once.
void Click(GtkWidget* button);

}  // namespace toolkit
