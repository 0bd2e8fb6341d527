#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/GLibHandle.h"

namespace mirl {

class WebKitPage;

// What the print dialog starts from: a file named after the page in the user's documents
// folder (else downloads, else home), as PDF; the folder is a plain path.
GObjectRef<GtkPrintSettings> printDialogSettings(WebKitPage& page);

// Prints a page: through the print dialog over `parent`, or, with `pdfPath`, straight into a PDF
// file there. `finished` runs once, when printing ended, failed (with the engine's error text) or
// was cancelled in the dialog.
void printWebPage(WebKitPage& page, GtkWindow* parent, const std::optional<std::string>& pdfPath,
                  std::function<void(std::optional<std::string> error)> finished);

}  // namespace mirl
