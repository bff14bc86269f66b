// The main window: its controls, as laid out in Unit1.ui, and the
// handlers bound to their events there by name.
#pragma once

#include "bridge/MapPage.h"
#include "bridge/WebBrowser.h"
#include "toolkit/DialogKeys.h"
#include "toolkit/DockLayout.h"
#include "toolkit/GObjectPtr.h"
#include "toolkit/Timer.h"

#include <gtk/gtk.h>

#include <string>

class TForm1 {
public:
    TForm1();
    ~TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    GtkWindow* Window() const noexcept { return window_; }
    void Close();

    TalvorenControl* StatusBar1;
    GtkNotebook* PageControl1;
    TalvorenControl* TabSheet1;
    TalvorenControl* TabSheet2;
    GtkLabel* Label1;
    TalvorenControl* GroupBox1;
    TalvorenWebBrowser* WebBrowser1;
    TalvorenControl* Panel1;
    GtkButton* Button2;
    GtkButton* Button1;
    TalvorenEdit* Edit_SoftVer;
    TalvorenControl* GroupBox2;
    TalvorenEdit* Edit_citylng;
    TalvorenEdit* Edit_citylat;
    GtkButton* Button_GetLL;
    TalvorenTimer* Timer1;
    GtkButton* Button4;
    TalvorenEdit* Edit_City;
    GtkButton* Button_Cha;
    GtkButton* Button_LoadMap;
    TalvorenEdit* Edit_copystr;

    void FormCreate(GObject* Sender);
    void Button1Click(GObject* Sender);
    void Button2Click(GObject* Sender);
    void Button_LoadMapClick(GObject* Sender);
    void WebBrowser1NewWindow2(GObject* Sender, bool& Cancel);
    void WebBrowser1DocumentComplete(GObject* Sender);
    void Button_GetLLClick(GObject* Sender);
    void Timer1Timer(GObject* Sender);
    void Button_ChaClick(GObject* Sender);
    void Edit_CityKeyPress(GObject* Sender, char32_t& Key);
    void Button4Click(GObject* Sender);

    // The browser operations, for the handlers and for tests.
    bridge::Browser Browser() const noexcept { return bridge::Browser(WebBrowser1); }
    // True while a readout waits for the page's reply.
    bool ReadoutPending() const noexcept { return readout_.Pending(); }
    // The readout itself, for measuring other ways of reading.
    bridge::CoordinateReader& Readout() noexcept { return readout_; }

private:
    toolkit::GObjectPtr<GtkBuilder> builder_;
    GtkWindow* window_ = nullptr;

    // Every call this form makes into the page (readout, fitting, search)
    // carries it; cancelled when the window goes, so no reply reaches a
    // closed or deleted form.
    toolkit::GObjectPtr<GCancellable> pageCalls_;
    bridge::CoordinateReader readout_;

    gulong closedWatch_ = 0;

    // Ends the form's work once its window is closed: no tick, no reply.
    static void StopWork(TalvorenTimer* timer, GCancellable* pageCalls) noexcept;
    template <typename Handler>
    auto OnReply(Handler handler);
};

extern TForm1* Form1;
extern std::string SoftName;
extern std::string SoftTitle;

// Gives an edit box a text only when it differs, so a box that already
// shows it keeps its caret, selection and undo state.
void SetTextIfChanged(TalvorenEdit* edit, const std::string& text);
std::string TextOf(TalvorenEdit* edit);
