#include <gtk/gtk.h>

#include "app/startup_alert.h"
#include "common/sentences.h"

namespace quorvane {

void show_startup_alert(const std::string& sentence) {
  g_set_prgname("quorvane");  // the class the launcher entry names
  if (!gtk_init_check(nullptr, nullptr)) return;
  const std::string heading(sentences::COULD_NOT_START);
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
                                             heading.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", sentence.c_str());
  // The sentence can be selected and copied, with the folder or command it names.
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  GList* labels = gtk_container_get_children(GTK_CONTAINER(area));
  if (GList* last = g_list_last(labels); last != nullptr && GTK_IS_LABEL(last->data)) {
    gtk_label_set_selectable(GTK_LABEL(last->data), TRUE);
  }
  g_list_free(labels);
  gtk_window_set_title(GTK_WINDOW(dialog), heading.c_str());
  gtk_window_set_icon_name(GTK_WINDOW(dialog), "quorvane");
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();  // let the dialog go before the process does
}

}  // namespace quorvane
