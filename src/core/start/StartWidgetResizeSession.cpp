/*
 * Picks the size a corner resize would give from the original size plus the pointer's travel, with
 * boundaries that shift according to the previous preview.
 */
#include "core/start/StartWidgetResizeSession.h"

namespace mirl {

StartWidgetSize StartWidgetResizeSession::update(double dx, double dy) {
    const double w = columnWidth;
    const double c = cellColumnWidth(columnWidth);
    const double newWidth = width(original, columns, columnWidth) + dx;
    const double newHeight = height(original, columnWidth) + dy;
    bool previewWide = preview == StartWidgetSize::wide || preview == StartWidgetSize::large ||
                       preview == StartWidgetSize::banner;
    bool twoColumns = false;
    // For w = 272 the middle between one column and the full 560 is 416, so a narrow preview turns
    // wide at 424 and a wide one turns back below 408. With one column, wide and large cannot be
    // chosen.
    if (columns == 2) twoColumns = newWidth >= 1.5 * w + 8 + (previewWide ? -8 : 8);
    const bool previewTall = preview == StartWidgetSize::tall || preview == StartWidgetSize::large;
    const double heightThreshold = previewTall ? 264 : 280;
    StartWidgetSize next;
    if (twoColumns) {
        next = newHeight >= heightThreshold ? StartWidgetSize::large : StartWidgetSize::wide;
    } else if (newHeight >= heightThreshold) {
        next = StartWidgetSize::tall;
    } else {
        double middle = (w + c) / 2 + (preview == StartWidgetSize::square ? 8 : -8);
        next = newWidth < middle ? StartWidgetSize::square : StartWidgetSize::small;
    }
    preview = next;
    return next;
}

}  // namespace mirl
