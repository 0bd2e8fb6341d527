#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

namespace mirl {

class WebKitPage;

// Prints a page: through the print dialog over `parent`, or, with `pdfPath`, straight into a PDF
// file there. `finished` runs once, when printing ended, failed (with the engine's error text) or
// was cancelled in the dialog.
void printWebPage(WebKitPage& page, GtkWindow* parent, const std::optional<std::string>& pdfPath,
                  std::function<void(std::optional<std::string> error)> finished);

}  // namespace mirl
