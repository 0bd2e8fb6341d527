#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Bytes.h"
#include "core/base/Uuid.h"
#include "core/model/ExtensionColorTheme.h"
#include "core/model/Personalization.h"
#include "core/start/StartWidgetLayout.h"

namespace mirl {

class WindowContext;

// What a start page shows of its window's profile, compared field by field so that a window
// change that leaves it as it was redraws nothing.
struct StartPageSnapshot {
    // The window's selected id, even when the profile was not found and the first one shows.
    Uuid profileID;
    std::string name;
    std::string emoji;
    std::optional<Bytes> customIconPNG;
    std::int64_t tint = 0;
    bool privateMode = false;
    Personalization personalization;
    std::optional<ExtensionColorTheme> colorTheme;
    bool sidebarPresented = true;

    bool operator==(const StartPageSnapshot&) const = default;
};

// `sidebarPresented` is the window's sidebar presentation, the one thing read of its areas.
StartPageSnapshot makeStartPageSnapshot(const WindowContext& window, bool sidebarPresented);

// The interaction state of one start page; none of it is saved.
struct StartPageState {
    bool editing = false;
    bool appearance = false;
    bool gallery = false;
    std::optional<std::string> dragged;
    std::optional<StartWidgetPosition> dropPosition;
    std::map<std::string, StartWidgetSize> resizeSizes;
    std::optional<std::string> hiddenWidget;

    bool operator==(const StartPageState&) const = default;
};

// Edit mode flips both ways discarding any drag or resize preview.
void toggleEditing(StartPageState& state);
// A profile switch: edit mode, popovers, previews and the hidden-widget notice all go.
void resetTransientState(StartPageState& state);

// What a render of the page computes from the snapshot, the state and the page's width.
struct StartPageInputs {
    std::map<std::string, StartWidgetSize> sizes;
    double contentWidth = 0;
    StartWidgetLayout committed;
    std::optional<std::map<std::string, StartWidgetPosition>> previewPositions;
    StartWidgetLayout displayed;
    double gridHeight = 0;
};

inline constexpr double startPageContentLimit = 760;
double startPageContentWidth(double pageWidth);
StartPageInputs startPageInputs(const StartPageSnapshot& snapshot, const StartPageState& state,
                                double pageWidth);

// The file name an "image:" background names, when it is a plain name of the folder: not
// empty, no separator or backslash, not "." or "..".
std::optional<std::string> startBackgroundFileName(const std::string& background);
std::optional<std::filesystem::path> startBackgroundPath(const std::string& background,
                                                         const std::filesystem::path& dataDirectory);

// The rows of the customizer's background picker: "profile tint", "plain", and "your image"
// (the value itself) only while the value names a picture.
struct StartBackgroundChoice {
    std::string title;
    std::string value;
    bool operator==(const StartBackgroundChoice&) const = default;
};
std::vector<StartBackgroundChoice> startBackgroundChoices(const std::string& background);

// The profile header: the name (or "private browsing") and the "private" badge, if any.
struct StartProfileHeader {
    std::string title;
    std::optional<std::string> badge;
    bool operator==(const StartProfileHeader&) const = default;
};
StartProfileHeader startProfileHeader(const StartPageSnapshot& snapshot);

// The edit button's face and help text, and whether "tidy widgets" has anything to clear.
struct StartEditButton {
    std::string label;
    std::string help;
};
StartEditButton startEditButton(bool editing);
bool canTidyWidgets(const Personalization& personalization);

inline constexpr const char* startEditHint =
    "drag to move · drag a corner to resize · drag outside the grid to hide";
inline constexpr const char* startPrivateNotice =
    "history stays off. cookies disappear when this private session ends.";
// "<title> hidden" for the notice after a hide.
std::string hiddenNoticeText(const std::string& id);

}  // namespace mirl
