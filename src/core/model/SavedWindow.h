#pragma once

#include <map>
#include <optional>
#include <string>

#include "core/base/JsonFwd.h"
#include "core/base/Uuid.h"
#include "core/model/WindowWorkspace.h"

namespace mirl {

// The split a window shows, by its two tabs' ids; `fraction` is the left tab's share.
struct SavedSplit {
    Uuid left;
    Uuid right;
    double fraction = 0.5;

    bool operator==(const SavedSplit&) const = default;
};

void toJson(JsonWriter& out, const SavedSplit& value);
void fromJson(const JsonIn& in, SavedSplit& out);

// One browser window as kept in the session.
struct SavedWindow {
    Uuid id = Uuid::make();
    // The profile the window shows.
    Uuid selectedProfile;
    // One workspace per profile the window has shown, keyed by profile id. Written as the
    // alternating [id, workspace, ...] array; a repeated id keeps the later workspace.
    std::map<Uuid, WindowWorkspace> workspaces;
    // The frame in screen points, "{{x, y}, {w, h}}" (see FrameText.h); absent: centred.
    std::optional<std::string> frame;
    bool sidebarVisible = true;
    // Two tabs of the selected profile's workspace shown side by side.
    std::optional<SavedSplit> split;

    bool operator==(const SavedWindow&) const = default;
};

void toJson(JsonWriter& out, const SavedWindow& value);
void fromJson(const JsonIn& in, SavedWindow& out);

}  // namespace mirl
