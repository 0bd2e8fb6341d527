/*
 * Installs the style sheet that the download cards and page use.
 */
#include "gui/downloads/DownloadStyles.h"

#include "gui/sites/TarnveldIcon.h"

namespace mirl {

void installDownloadStyles() { installStyleSheet("css/downloads.css"); }

}  // namespace mirl
