#pragma once

#include <gio/gio.h>

#include "core/search/ExternalAppLinks.h"

namespace mirl {

// An application as links name it: its desktop-file id without ".desktop", its display name
// and its desktop file.
ExternalApplication externalApplication(GAppInfo* info);

// The desktop's applications through GIO: the default handler of a link's scheme, opened with
// the link.
class GioExternalApplications final : public ExternalApplications {
public:
    std::optional<ExternalApplication> applicationFor(const std::string& link) const override;
    void open(const std::string& link, const ExternalApplication& application,
              std::function<void(std::optional<std::string> error)> done) override;
};

}  // namespace mirl
