#include <gtk/gtk.h>
#include <libnotify/notify.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <deque>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "app/window.h"
#include "common/file_reading.h"
#include "common/file_replacement.h"
#include "shell/desktop_message.h"

// Last: Xlib's macros (None, Bool, Status) must meet none of ours.
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace quorvane {
namespace {

// The page may not select text, except in fields where one types.
constexpr const char* NO_SELECTION_STYLE =
    "* { -webkit-user-select: none; user-select: none; }"
    " input, textarea, [contenteditable] { -webkit-user-select: text; user-select: text; }";

// WebKitGTK refuses the page's own clipboard reads without a word; the
// window reads it instead when asked, and shows the system's folder chooser
// (see MESSAGE_HANDLER). Links handed over wait in givenLinks until the
// page's scripts listen: the load has finished before they have run.
constexpr const char* CLIPBOARD_BRIDGE =
    "window.quorvaneWindow = { readsClipboard: true, choosesFolders: true, givenLinks: [],"
    " linkGiven(text) { this.givenLinks.push(String(text)); } };";

// The program's name: the window's class ("quorvane", "Quorvane") that the
// launcher entry's StartupWMClass names, and the icon's name in the theme.
constexpr const char* PROGRAM_NAME = "quorvane";

// Links handed over while the page is loading, kept for it; only the last
// few matter, since each replaces the field's link.
constexpr std::size_t MAX_GIVEN_LINKS = 8;

// What a title bar usually adds to the content's height: the place is
// decided before the window manager has framed the window.
constexpr int FRAME_HEIGHT = 40;

// True when the desktop asks for dark windows, as WebKit reads it for the
// page's prefers-color-scheme: the dark variant preferred, or a dark theme.
bool prefers_dark() {
  gboolean prefer_dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme,
               nullptr);
  const bool dark_theme = theme != nullptr && (g_str_has_suffix(theme, "-dark") || g_str_has_suffix(theme, ":dark"));
  g_free(theme);
  const char* forced = g_getenv("GTK_THEME");
  return prefer_dark || dark_theme || (forced != nullptr && g_str_has_suffix(forced, ":dark"));
}

// The place kept from the last run, if it can be read as one.
std::optional<WindowPlace> read_place(const std::filesystem::path& file) {
  if (file.empty()) return std::nullopt;
  const auto text = read_whole_file(file, 4096);
  return text ? parse_window_place(*text) : std::nullopt;
}

// The work area of the monitor that holds `place`'s centre, or of the primary one.
ScreenArea work_area(const std::optional<WindowPlace>& place) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = place ? gdk_display_get_monitor_at_point(display, place->x + place->width / 2,
                                                                 place->y + place->height / 2)
                              : gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, 1024, 768};
  if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
  return {area.x, area.y, area.width, area.height};
}

// The X11 time of the user's action in a startup notification id
// ("..._TIME12345"), or GDK_CURRENT_TIME when it has none.
guint32 time_in_startup_id(const std::string& id) {
  const auto mark = id.rfind("_TIME");
  if (mark == std::string::npos) return GDK_CURRENT_TIME;
  const char* digits = id.c_str() + mark + 5;
  char* end = nullptr;
  const unsigned long time = std::strtoul(digits, &end, 10);
  return end != digits && *end == '\0' && time <= G_MAXUINT32 ? static_cast<guint32>(time) : GDK_CURRENT_TIME;
}

class GtkWebWindow : public Window {
 public:
  explicit GtkWebWindow(const WindowSettings& settings) : url_(settings.url), place_file_(settings.place_file) {
    g_set_prgname(PROGRAM_NAME);
    if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("no display to open the window on");
    notify_init("Quorvane");  // without a notification service, notices are simply not shown
    const std::string colour = prefers_dark() ? settings.background : settings.light_background;
    GdkRGBA background{};
    gdk_rgba_parse(&background, colour.c_str());

    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, settings.title.c_str());
    place(settings.sizes);
    set_icon(settings.icon);

    // The window's own colour shows before the page has painted: no white flash.
    GtkCssProvider* css = gtk_css_provider_new();
    const std::string rule = "window { background-color: " + colour + "; }";
    gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);

    WebKitWebsiteDataManager* data = settings.private_mode ? webkit_website_data_manager_new_ephemeral()
                                                           : webkit_website_data_manager_new(nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    if (!settings.text_selection) {
      WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
          NO_SELECTION_STYLE, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
      webkit_user_content_manager_add_style_sheet(content, sheet);
      webkit_user_style_sheet_unref(sheet);
    }
    WebKitUserScript* bridge = webkit_user_script_new(CLIPBOARD_BRIDGE, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(bridge);
    webkit_user_content_manager_register_script_message_handler(content, MESSAGE_HANDLER);
    g_signal_connect(content, (std::string("script-message-received::") + MESSAGE_HANDLER).c_str(),
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
                       static_cast<GtkWebWindow*>(self)->received(result);
                     }),
                     this);
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                         "user-content-manager", content, nullptr));
    g_object_unref(content);
    g_object_unref(context);
    g_object_unref(data);
    webkit_web_view_set_background_color(view_, &background);
    // Links handed over wait until the page has loaded.
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                       static_cast<GtkWebWindow*>(self)->load_changed(event);
                     }),
                     this);

    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    // Ctrl+W and Ctrl+Q close the window as its close button does; the
    // editing keys (Ctrl+V, C, X, A) go on to the page's fields.
    g_signal_connect(window_, "key-press-event", G_CALLBACK(+[](GtkWidget* widget, GdkEventKey* key, gpointer) -> gboolean {
                       const guint letter = gdk_keyval_to_lower(key->keyval);
                       const bool control = (key->state & gtk_accelerator_get_default_mod_mask()) == GDK_CONTROL_MASK;
                       if (!control || (letter != GDK_KEY_w && letter != GDK_KEY_q)) return FALSE;
                       gtk_window_close(GTK_WINDOW(widget));
                       return TRUE;
                     }),
                     nullptr);
    // Every way of closing comes here first: TRUE keeps the window.
    g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                       return static_cast<GtkWebWindow*>(self)->may_close() ? FALSE : TRUE;
                     }),
                     this);
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       static_cast<GtkWebWindow*>(self)->closed();
                     }),
                     this);
    webkit_web_view_load_uri(view_, settings.url.c_str());
    gtk_widget_show_all(GTK_WIDGET(window_));
  }

  void ask_before_closing(std::function<std::optional<QuitQuestion>()> question) override {
    question_ = std::move(question);
  }

  void on_closed(std::function<void()> handler) override { on_closed_ = std::move(handler); }

  void run() override { gtk_main(); }

  void come_forward(std::optional<std::string> link) override { come_forward_with("", std::move(link)); }

  void come_forward_with(std::string startup_id, std::optional<std::string> link) override {
    struct Call {
      GtkWebWindow* window;
      std::string startup_id;
      std::optional<std::string> link;
    };
    // An idle source, never g_main_context_invoke: called before gtk_main
    // runs, that would do the work on the calling thread.
    g_idle_add(+[](gpointer data) -> gboolean {
                 const std::unique_ptr<Call> call(static_cast<Call*>(data));
                 call->window->forward(call->startup_id, std::move(call->link));
                 return G_SOURCE_REMOVE;
               },
               new Call{this, std::move(startup_id), std::move(link)});
  }

 private:
  // The last run's place, or the wanted size centred, within the work area.
  void place(const WindowSizes& sizes) {
    const std::optional<WindowPlace> saved = read_place(place_file_);
    const WindowPlacement placement = place_window(sizes, work_area(saved), 0, FRAME_HEIGHT, saved);
    gtk_window_set_default_size(window_, placement.place.width, placement.place.height);
    gtk_window_move(window_, placement.place.x, placement.place.y);  // a request; Wayland ignores it
    GdkGeometry limits{};
    limits.min_width = placement.min_width;
    limits.min_height = placement.min_height;
    gtk_window_set_geometry_hints(window_, nullptr, &limits, GDK_HINT_MIN_SIZE);
  }

  void set_icon(const std::string& file) {
    if (file.empty()) return;
    GError* error = nullptr;
    GdkPixbuf* icon = gdk_pixbuf_new_from_file_at_size(file.c_str(), 256, 256, &error);
    if (icon == nullptr) {
      g_clear_error(&error);  // no icon is no reason to open no window
      return;
    }
    gtk_window_set_icon(window_, icon);
    g_object_unref(icon);
  }

  // Asks first while downloads would be stopped; keeps the place for next time.
  bool may_close() {
    if (asking_) return false;  // the question is on screen already
    if (const auto question = question_ ? question_() : std::nullopt) {
      asking_ = true;
      const bool quit = ask(*question);
      asking_ = false;
      if (!quit) return false;
    }
    save_place();
    return true;
  }

  // The question in a modal dialog: true for Quit, which must be chosen
  // (clicked, or Alt+Q). Return, Escape or closing the dialog keeps downloading.
  bool ask(const QuitQuestion& question) {
    GtkWidget* dialog = gtk_message_dialog_new(window_, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "Quit Quorvane?");
    gtk_dialog_add_button(GTK_DIALOG(dialog), ("_" + question.keep).c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), ("_" + question.quit).c_str(), GTK_RESPONSE_ACCEPT);
    // The default has the focus when the dialog opens: a Return typed on is no Quit.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    const int answer = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return answer == GTK_RESPONSE_ACCEPT;
  }

  void save_place() {
    if (place_file_.empty()) return;
    WindowPlace place;
    gtk_window_get_position(window_, &place.x, &place.y);
    gtk_window_get_size(window_, &place.width, &place.height);
    try {
      std::filesystem::create_directories(place_file_.parent_path());
      replace_file(place_file_.string() + ".tmp", place_file_, window_place_text(place) + "\n");
    } catch (const std::exception& error) {
      // The next run opens at the default place; the user is closing, not waiting.
      g_warning("Quorvane could not keep the window's place: %s", error.what());
    }
  }

  // A message from the page: a notice while the window is not in front,
  // progress in the title, or the clipboard asked for.
  void received(WebKitJavascriptResult* result) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    const auto message = parse_desktop_message(text);
    g_free(text);
    if (!message) return;
    if (message->kind == DesktopMessage::Kind::Activity) {
      gtk_window_set_title(window_, window_title(*message).c_str());
      return;
    }
    if (message->kind == DesktopMessage::Kind::Paste) {
      paste();
      return;
    }
    if (message->kind == DesktopMessage::Kind::ChooseFolder) {
      choose_folder(message->folder);
      return;
    }
    if (gtk_window_is_active(window_)) return;
    NotifyNotification* notice = notify_notification_new(notification_text(*message).c_str(), nullptr, PROGRAM_NAME);
    notify_notification_add_action(
        notice, "default", "Show Quorvane",
        +[](NotifyNotification*, char*, gpointer window) { gtk_window_present(GTK_WINDOW(window)); }, window_,
        nullptr);
    // The notice lives until the notification service closes it, so that its action can still come.
    g_signal_connect(notice, "closed", G_CALLBACK(+[](NotifyNotification* closed, gpointer) { g_object_unref(closed); }),
                     nullptr);
    if (!notify_notification_show(notice, nullptr)) g_object_unref(notice);
  }

  // Reads the clipboard's text for our own page only, and hands it over.
  void paste() {
    const char* shown = webkit_web_view_get_uri(view_);
    if (shown == nullptr || !std::string_view(shown).starts_with(url_)) return;
    gtk_clipboard_request_text(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
        +[](GtkClipboard*, const gchar* text, gpointer self) {
          WebKitWebView* view = static_cast<GtkWebWindow*>(self)->view_;
          GVariantDict arguments;
          g_variant_dict_init(&arguments, nullptr);
          g_variant_dict_insert(&arguments, "text", "s", text != nullptr ? text : "");
          webkit_web_view_call_async_javascript_function(view, "window.quorvaneWindow?.pasted?.(text);", -1,
                                                         g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
                                                         nullptr, nullptr);
        },
        this);
  }

  // The system's folder chooser (the desktop portal's where there is one),
  // for our own page only, one at a time. The page gets the folder's path,
  // or "" when none was chosen, and asks the server to keep it.
  void choose_folder(const std::string& start) {
    const char* shown = webkit_web_view_get_uri(view_);
    if (chooser_ != nullptr || shown == nullptr || !std::string_view(shown).starts_with(url_)) return;
    chooser_ = gtk_file_chooser_native_new("Choose the download folder", window_,
                                           GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Choose", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser_), TRUE);
    gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(chooser_), TRUE);
    if (!start.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser_), start.c_str());
    g_signal_connect(chooser_, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer self) {
                       static_cast<GtkWebWindow*>(self)->folder_chosen(dialog, response);
                     }),
                     this);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser_));
  }

  void folder_chosen(GtkNativeDialog* dialog, gint response) {
    std::string folder;
    if (response == GTK_RESPONSE_ACCEPT) {
      // Nothing for a place that is no local folder (a network location),
      // or whose name the page could not carry.
      if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
        if (is_usable_folder_path(name)) folder = name;
        g_free(name);
      }
    }
    g_object_unref(dialog);
    chooser_ = nullptr;
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "folder", "s", folder.c_str());
    webkit_web_view_call_async_javascript_function(view_, "window.quorvaneWindow?.folderChosen?.(folder);", -1,
                                                   g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
                                                   nullptr, nullptr);
  }

  // Main thread: in front, and the link on its way to the page.
  void forward(const std::string& startup_id, std::optional<std::string> link) {
    if (gone_) return;
    take_focus(startup_id);
    if (!link) return;
    given_links_.push_back(std::move(*link));
    if (given_links_.size() > MAX_GIVEN_LINKS) given_links_.pop_front();
    hand_given_links();
  }

  // Window managers refuse the focus to a window without a recent user
  // action's time: the later start's own, or else the X server's now.
  void take_focus(const std::string& startup_id) {
    guint32 time = GDK_CURRENT_TIME;
    [[maybe_unused]] GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display)) {
      // Also ends that start's busy cursor: it opens no window of its own.
      if (!startup_id.empty()) gtk_window_set_startup_id(window_, startup_id.c_str());
      time = time_in_startup_id(startup_id);
      GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window_));
      if (time == GDK_CURRENT_TIME && shown != nullptr) time = gdk_x11_get_server_time(shown);
    }
#endif
#ifdef GDK_WINDOWING_WAYLAND
    if (GDK_IS_WAYLAND_DISPLAY(display) && !startup_id.empty()) {
      gdk_wayland_display_set_startup_notification_id(display, startup_id.c_str());
    }
#endif
    gtk_window_deiconify(window_);
    gtk_window_present_with_time(window_, time);
  }

  void load_changed(WebKitLoadEvent event) {
    page_loaded_ = event == WEBKIT_LOAD_FINISHED;
    if (page_loaded_) hand_given_links();
  }

  // To our own page only, once it has loaded (its bridge holds them until
  // its scripts listen); the page's field judges each as a pasted link.
  void hand_given_links() {
    const char* shown = webkit_web_view_get_uri(view_);
    if (!page_loaded_ || shown == nullptr || !std::string_view(shown).starts_with(url_)) return;
    for (; !given_links_.empty(); given_links_.pop_front()) {
      GVariantDict arguments;
      g_variant_dict_init(&arguments, nullptr);
      g_variant_dict_insert(&arguments, "text", "s", given_links_.front().c_str());
      webkit_web_view_call_async_javascript_function(view_, "window.quorvaneWindow?.linkGiven?.(text);", -1,
                                                     g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
                                                     nullptr, nullptr);
    }
  }

  void closed() {
    gone_ = true;
    if (on_closed_) on_closed_();
    gtk_main_quit();
  }

  const std::string url_;
  const std::filesystem::path place_file_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkFileChooserNative* chooser_ = nullptr;  // while the folder chooser is open
  std::function<std::optional<QuitQuestion>()> question_;
  std::function<void()> on_closed_;
  bool asking_ = false;
  bool page_loaded_ = false;
  bool gone_ = false;  // destroyed: late hand-overs find no window
  std::deque<std::string> given_links_;  // waiting for the page
};

}  // namespace

std::unique_ptr<Window> create_window(const WindowSettings& settings) {
  return std::make_unique<GtkWebWindow>(settings);
}

}  // namespace quorvane
