/*
 * Computes what the start page shows: a snapshot copied from the window's profile, then the sizes,
 * layouts and grid height of one render from that snapshot, the interaction state and the page
 * width. Two functions edit a StartPageState in place; the others return new values and leave
 * their arguments as they were. A background value becomes a path only after
 * startBackgroundFileName has accepted its name.
 */
#include "core/start/StartPageSnapshot.h"

#include <algorithm>

#include "core/start/StartWidgetEditing.h"
#include "core/start/StartWidgetKind.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"

namespace mirl {

StartPageSnapshot makeStartPageSnapshot(const WindowContext& window, bool sidebarPresented) {
    const Uuid selected = window.selectedProfileID.get();
    const auto& profiles = window.application.profiles.get();
    auto found =
        std::find_if(profiles.begin(), profiles.end(), [&](const Profile& p) { return p.id == selected; });
    const Profile& profile = found != profiles.end() ? *found : window.profileRecord(selected);
    StartPageSnapshot snapshot;
    snapshot.profileID = selected;
    snapshot.name = profile.name;
    snapshot.emoji = profile.emoji;
    snapshot.customIconPNG = profile.customIconPNG;
    snapshot.tint = profile.tint;
    snapshot.privateMode = profile.privateMode;
    // A profile without a personalisation and one that stores the plain defaults give equal
    // snapshots, so going from one to the other redraws nothing.
    snapshot.personalization = profile.personalization.value_or(Personalization{});
    if (const auto* theme = activeColorTheme(profile)) snapshot.colorTheme = *theme;
    snapshot.sidebarPresented = sidebarPresented;
    return snapshot;
}

// The gallery, the appearance popover and the hidden notice stay as they are; resetTransientState
// is the one that closes them.
void toggleEditing(StartPageState& state) {
    state.editing = !state.editing;
    state.dragged.reset();
    state.dropPosition.reset();
    state.resizeSizes.clear();
}

void resetTransientState(StartPageState& state) {
    state.editing = false;
    state.gallery = false;
    state.appearance = false;
    state.dragged.reset();
    state.dropPosition.reset();
    state.resizeSizes.clear();
    state.hiddenWidget.reset();
}

double startPageContentWidth(double pageWidth) {
    // The negated comparison also catches NaN, which gives 0 like widths up to 64. A page of 500
    // gives 436, and one of 1000 gives min(936, 760) = 760.
    if (!(pageWidth - 64 > 0)) return 0;
    return std::min(pageWidth - 64, startPageContentLimit);
}

StartPageInputs startPageInputs(const StartPageSnapshot& snapshot, const StartPageState& state,
                                double pageWidth) {
    const auto& personalization = snapshot.personalization;
    StartPageInputs inputs;
    inputs.sizes = personalization.widgetSizes.value_or(std::map<std::string, StartWidgetSize>{});
    // Sizes still being dragged override the stored ones here, before either layout is built, so
    // both layouts use them.
    for (const auto& [id, size] : state.resizeSizes) inputs.sizes[id] = size;
    inputs.contentWidth = startPageContentWidth(pageWidth);
    const auto visible = visibleWidgets(personalization);
    const auto saved = personalization.widgetPositions.value_or(std::map<std::string, StartWidgetPosition>{});
    inputs.committed = StartWidgetLayout(visible, inputs.sizes, saved, inputs.contentWidth);
    if (state.dragged && state.dropPosition) {
        // The move is tried on a copy and starts from the committed cells each time. Hovering over
        // several cells therefore doesn't add up their shifts, and the snapshot keeps the stored
        // positions.
        Personalization copy = personalization;
        moveWidget(copy, *state.dragged, *state.dropPosition, inputs.committed.positions);
        inputs.previewPositions = copy.widgetPositions.value_or(std::map<std::string, StartWidgetPosition>{});
        inputs.displayed =
            StartWidgetLayout(visible, inputs.sizes, *inputs.previewPositions, inputs.contentWidth);
    } else {
        inputs.displayed = inputs.committed;
    }
    inputs.gridHeight = inputs.displayed.height;
    // Edit mode adds the height of two more rows, each at least 176 plus the 16 gap: cells 150
    // wide add 2 * (176 + 16) = 384, cells 200 wide add 2 * (200 + 16) = 432.
    if (state.editing) inputs.gridHeight += 2 * (std::max(inputs.displayed.cellWidth(), 176.0) + 16);
    return inputs;
}

std::optional<std::string> startBackgroundFileName(const std::string& background) {
    static const std::string prefix = "image:";
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (background.rfind(prefix, 0) != 0) return std::nullopt;
    std::string name = background.substr(prefix.size());
    // The name is joined to a folder path later. A separator or ".." would lead out of that
    // folder, and a NUL would end the name early in system calls. "image:sea.jpg" gives "sea.jpg",
    // while "image:a/b.jpg" and "image:" give null.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
        return std::nullopt;
    return name;
}

std::vector<StartBackgroundChoice> startBackgroundChoices(const std::string& background) {
    std::vector<StartBackgroundChoice> choices{{"profile tint", "profile"}, {"plain", "plain"}};
    if (background.rfind("image:", 0) == 0) choices.push_back({"your image", background});
    return choices;
}

std::optional<std::filesystem::path> startBackgroundPath(const std::string& background,
                                                         const std::filesystem::path& dataDirectory) {
    auto name = startBackgroundFileName(background);
    if (!name) return std::nullopt;
    return dataDirectory / "Backgrounds" / *name;
}

StartProfileHeader startProfileHeader(const StartPageSnapshot& snapshot) {
    // A private profile named "private" would otherwise show the same word as title and badge. One
    // named "work" keeps its title and gets the badge.
    if (snapshot.privateMode && snapshot.name == "private") return {"private browsing", std::nullopt};
    if (snapshot.privateMode) return {snapshot.name, "private"};
    return {snapshot.name, std::nullopt};
}

StartEditButton startEditButton(bool editing) {
    if (editing) return {"done", "finish editing widgets"};
    return {"edit", "customize start page"};
}

bool canTidyWidgets(const Personalization& personalization) {
    return personalization.widgetPositions && !personalization.widgetPositions->empty();
}

std::string hiddenNoticeText(const std::string& id) { return startWidgetTitle(id) + " hidden"; }

}  // namespace mirl
