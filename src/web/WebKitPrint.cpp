#include "web/WebKitPrint.h"

#include <memory>

#include "core/base/TitleLimit.h"
#include "core/downloads/DownloadNames.h"
#include "platform/GLibHandle.h"
#include "web/WebKitPage.h"

namespace mirl {

namespace {

// Lives from the start of a print until the operation's end.
struct PrintJob {
    GObjectRef<WebKitPrintOperation> operation;
    std::function<void(std::optional<std::string>)> finished;
    std::optional<std::string> error;

    void end() {
        g_signal_handlers_disconnect_by_data(operation.get(), this);
        if (auto done = std::exchange(finished, nullptr)) done(error);
        delete this;
    }
};

}  // namespace

GObjectRef<GtkPrintSettings> printDialogSettings(WebKitPage& page) {
    // Printed to a file, the page goes by its title into the documents folder (else the
    // downloads folder, else home), not "output.pdf" wherever the program was started.
    std::string folder;
    for (auto place : {G_USER_DIRECTORY_DOCUMENTS, G_USER_DIRECTORY_DOWNLOAD})
        if (const char* path = g_get_user_special_dir(place);
            folder.empty() && path && g_file_test(path, G_FILE_TEST_IS_DIR))
            folder = path;
    if (folder.empty()) folder = g_get_home_dir();
    const char* title = webkit_web_view_get_title(page.view());
    const char* address = webkit_web_view_get_uri(page.view());
    GLibHandle<GUri, g_uri_unref> parsed(address ? g_uri_parse(address, G_URI_FLAGS_NONE, nullptr) : nullptr);
    const char* host = parsed ? g_uri_get_host(parsed.get()) : nullptr;
    std::string name = printFileName(boundedTitle(title ? title : ""), host ? host : "");
    name.resize(name.size() - std::string_view(".pdf").size());
    auto settings = GObjectRef<GtkPrintSettings>::adopt(gtk_print_settings_new());
    // A plain path: GTK's file printer joins it with the name as a file name, so an address here
    // leaves the dialog without a file and the print without a place to go.
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_DIR, folder.c_str());
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_BASENAME, name.c_str());
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    return settings;
}

void printWebPage(WebKitPage& page, GtkWindow* parent, const std::optional<std::string>& pdfPath,
                  std::function<void(std::optional<std::string> error)> finished) {
    auto* job = new PrintJob{GObjectRef<WebKitPrintOperation>::adopt(webkit_print_operation_new(page.view())),
                             std::move(finished), std::nullopt};
    g_signal_connect(job->operation.get(), "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer data) {
                         static_cast<PrintJob*>(data)->error = error && error->message ? error->message : "printing failed";
                     }),
                     job);
    g_signal_connect(job->operation.get(), "finished",
                     G_CALLBACK(+[](WebKitPrintOperation*, gpointer data) { static_cast<PrintJob*>(data)->end(); }), job);
    if (pdfPath) {
        auto settings = GObjectRef<GtkPrintSettings>::adopt(gtk_print_settings_new());
        GCharHandle uri(g_filename_to_uri(pdfPath->c_str(), nullptr, nullptr));
        gtk_print_settings_set_printer(settings.get(), "Print to File");
        gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
        gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri ? uri.get() : "");
        webkit_print_operation_set_print_settings(job->operation.get(), settings.get());
        webkit_print_operation_print(job->operation.get());
        return;
    }
    auto settings = printDialogSettings(page);
    webkit_print_operation_set_print_settings(job->operation.get(), settings.get());
    // The dialog runs its own loop and returns when it closes; a cancelled dialog prints nothing
    // and ends the job at once.
    if (webkit_print_operation_run_dialog(job->operation.get(), parent) == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL)
        job->end();
}

}  // namespace mirl
