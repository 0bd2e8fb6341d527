/*
 * Computes the pulse of the progress dots, the number of source chips that fit a width and the
 * label of a chip, from the arguments alone.
 */
#include "core/ai/LiveAnswerProgress.h"

#include <algorithm>
#include <cmath>

#include "core/base/UrlValue.h"

namespace mirl {

LiveAnswerDot liveAnswerDot(int index, double seconds, bool reduceMotion) {
    if (reduceMotion) return {};
    const double x = 3 * seconds - 0.8 * index;
    const double wave = std::sin(x);
    return {0.4 + 0.6 * (wave + 1) / 2, -2 * wave};
}

std::size_t liveAnswerChipCount(const std::vector<double>& chipWidths, double offeredWidth) {
    if (chipWidths.empty()) return 0;
    for (std::size_t count : {std::size_t(4), std::size_t(2)}) {
        const std::size_t shown = std::min(count, chipWidths.size());
        // Widths 100, 100 and 100 in 250: three need 312 with two gaps, so two are tried, need 206
        // and are shown.
        double width = liveAnswerChipSpacing * static_cast<double>(shown - 1);
        for (std::size_t i = 0; i < shown; ++i) width += chipWidths[i];
        if (width <= offeredWidth) return shown;
    }
    return 1;
}

std::string liveAnswerChipLabel(const LiveSearchSource& source) {
    auto url = Url::parse(source.url);
    if (url && url->host() && !url->host()->empty()) return *url->host();
    return source.title;
}

}  // namespace mirl
