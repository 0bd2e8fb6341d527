#include "core/start/StartWidgetOptions.h"

namespace mirl {

Json toJson(const StartWidgetOptions& value) {
    Json o = Json::object();
    putOptional(o, "clock24Hour", value.clock24Hour);
    putOptional(o, "clockSeconds", value.clockSeconds);
    putOptional(o, "itemLimit", value.itemLimit);
    putOptional(o, "largerNotes", value.largerNotes);
    putOptional(o, "hideCompleted", value.hideCompleted);
    putOptional(o, "timeZones", value.timeZones);
    return o;
}

void fromJson(const JsonIn& in, StartWidgetOptions& out) {
    out.clock24Hour = in.getOptional<bool>("clock24Hour");
    out.clockSeconds = in.getOptional<bool>("clockSeconds");
    out.itemLimit = in.getOptional<std::int64_t>("itemLimit");
    out.largerNotes = in.getOptional<bool>("largerNotes");
    out.hideCompleted = in.getOptional<bool>("hideCompleted");
    out.timeZones = in.getOptional<std::vector<std::string>>("timeZones");
}

}  // namespace mirl
