/*
 * Installs, through set_fatal_notice, a callback that shows the fatal message in a modal error
 * dialog named after the product and waits until the person closes it.
 */
#include "shell/gtk/failure_dialog.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include "shell/panic.h"

namespace shell::gtk {

void show_fatal_errors_in_dialog(const std::string& product_name) {
  if (isatty(STDERR_FILENO)) return;
  // The product name is captured by value because the notice outlives the caller's reference.
  set_fatal_notice([product_name](const std::string& message) {
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE,
                                               "%s has stopped", product_name.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), product_name.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
  });
}

}  // namespace shell::gtk
