#pragma once

namespace mirl {

// The downloads' look (cards, the page, the flights), installed once per display.
void installDownloadStyles();

}  // namespace mirl
