#pragma once

#include <functional>
#include <memory>

#include "core/extensions/api/ExtensionApi.h"

namespace mirl {

class ExtensionAlarms;

// "alarms" over the loaded extension's alarms, which `alarms` gives: made and started at once
// where the grant came after the extension loaded (it runs, so they may fire).
std::unique_ptr<ExtensionApiNamespace> makeAlarmsApi(
    std::function<ExtensionAlarms*(const Uuid& recordID)> alarms);

}  // namespace mirl
