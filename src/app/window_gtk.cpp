#include <gtk/gtk.h>
#include <libnotify/notify.h>
#include <webkit2/webkit2.h>

#include <stdexcept>

#include "app/window.h"
#include "shell/desktop_message.h"

namespace quorvane {
namespace {

// The page may not select text, except in fields where one types.
constexpr const char* NO_SELECTION_STYLE =
    "* { -webkit-user-select: none; user-select: none; }"
    " input, textarea, [contenteditable] { -webkit-user-select: text; user-select: text; }";

// The program's name: the window's class ("quorvane", "Quorvane") that the
// launcher entry's StartupWMClass names, and the icon's name in the theme.
constexpr const char* PROGRAM_NAME = "quorvane";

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

class GtkWebWindow : public Window {
 public:
  explicit GtkWebWindow(const WindowSettings& settings) {
    g_set_prgname(PROGRAM_NAME);
    if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("no display to open the window on");
    notify_init("Quorvane");  // without a notification service, notices are simply not shown
    const std::string colour = prefers_dark() ? settings.background : settings.light_background;
    GdkRGBA background{};
    gdk_rgba_parse(&background, colour.c_str());

    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, settings.title.c_str());
    gtk_window_set_default_size(window_, settings.width, settings.height);
    GdkGeometry limits{};
    limits.min_width = settings.min_width;
    limits.min_height = settings.min_height;
    gtk_window_set_geometry_hints(window_, nullptr, &limits, GDK_HINT_MIN_SIZE);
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
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       static_cast<GtkWebWindow*>(self)->closed();
                     }),
                     this);
    webkit_web_view_load_uri(view_, settings.url.c_str());
    gtk_widget_show_all(GTK_WIDGET(window_));
  }

  void on_closed(std::function<void()> handler) override { on_closed_ = std::move(handler); }

  void run() override { gtk_main(); }

 private:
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

  // A message from the page: a notice while the window is not in front.
  void received(WebKitJavascriptResult* result) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    const auto message = parse_desktop_message(text);
    g_free(text);
    if (!message || message->kind == DesktopMessage::Kind::Activity) return;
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

  void closed() {
    if (on_closed_) on_closed_();
    gtk_main_quit();
  }

  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::function<void()> on_closed_;
};

}  // namespace

std::unique_ptr<Window> create_window(const WindowSettings& settings) {
  return std::make_unique<GtkWebWindow>(settings);
}

}  // namespace quorvane
