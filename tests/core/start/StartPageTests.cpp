/*
 * Follows the start page from pure calculations to a model bound to a live window. The first tests
 * turn a snapshot, the page state and a width into the layout, keeping saved cells apart from the
 * previews of a drag or resize. The later ones drive StartPageModel, whose actions write to the
 * window's profile record, while its snapshot catches up with the window a turn later. Notices,
 * previews and edit mode live in the page state and go away on a profile switch.
 */
#include <gtest/gtest.h>

#include "core/base/Json.h"
#include "core/start/StartPageModel.h"
#include "core/start/StartWidgetEditing.h"
#include "support/WindowFixture.h"

using namespace mirl;

namespace {

// Has an id of its own and otherwise default values, so layouts built from it start from the
// default widgets.
StartPageSnapshot defaultSnapshot() {
    StartPageSnapshot snapshot;
    snapshot.profileID = Uuid::make();
    return snapshot;
}

}  // namespace

TEST(StartPageInputs, ContentWidthAndGridHeight) {
    struct Case {
        double page;
        double content;
        int columns;
    };
    // The content is the page width less 64, held between 0 and 760: 400 gives 336, 824 just
    // reaches 760, and 50 would be negative and becomes 0. NaN also becomes 0, and the column
    // count does not fall below 1.
    const Case cases[] = {{1000, 760, 2}, {400, 336, 1}, {50, 0, 1}, {824, 760, 2}, {std::nan(""), 0, 1}};
    StartPageState state;
    for (const auto& c : cases) {
        auto inputs = startPageInputs(defaultSnapshot(), state, c.page);
        EXPECT_DOUBLE_EQ(inputs.contentWidth, c.content) << c.page;
        EXPECT_EQ(inputs.committed.columns, c.columns) << c.page;
    }
    state.editing = true;
    auto editing = startPageInputs(defaultSnapshot(), state, 1000);
    // Editing makes the grid 388 taller than its widgets, which leaves empty cells below them to
    // drop on.
    EXPECT_DOUBLE_EQ(editing.gridHeight, editing.displayed.height + 388);
}

TEST(StartPageInputs, AHoveredDropShowsThePageAsItWouldBe) {
    StartPageState state;
    state.dragged = "clock";
    auto snapshot = defaultSnapshot();
    // A drag that hovers over no cell yet must not move anything, so there is no preview.
    auto idle = startPageInputs(snapshot, state, 824);
    EXPECT_FALSE(idle.previewPositions);
    EXPECT_EQ(idle.displayed, idle.committed);

    state.dropPosition = StartWidgetPosition{3, 2, 0};
    auto hovering = startPageInputs(snapshot, state, 824);
    ASSERT_TRUE(hovering.previewPositions);
    // The preview gives the dropped widget a priority one above the highest so far. That lets it
    // keep the cell while the widgets in its way, here pins, move.
    EXPECT_EQ(hovering.previewPositions->at("clock"), (StartWidgetPosition{3, 2, 1}));
    EXPECT_EQ(hovering.committed, idle.committed) << "the drop target still sees the saved cells";
    EXPECT_EQ(hovering.displayed.positions.at("clock").column, 3);
    EXPECT_NE(hovering.displayed.positions.at("pins"), idle.committed.positions.at("pins"));

    // A resize preview replaces the size of its own widget and leaves the others at their saved
    // sizes.
    state.resizeSizes["weather"] = StartWidgetSize::wide;
    auto resizing = startPageInputs(snapshot, state, 824);
    EXPECT_EQ(resizing.sizes.at("weather"), StartWidgetSize::wide);
    EXPECT_EQ(resizing.sizes.at("clock"), StartWidgetSize::square);
}

TEST(StartPageInputs, BackgroundFileNames) {
    struct Case {
        const char* value;
        std::optional<std::string> name;
    };
    // The prefix is matched with its exact case, and the rest must be one plain file name:
    // separators of either kind, "." and ".." are refused. A trailing dot as in "ABC." is allowed.
    const Case cases[] = {
        {"image:sunset.jpg", "sunset.jpg"}, {"image:", std::nullopt},
        {"image:../x.png", std::nullopt},   {"image:a/b.png", std::nullopt},
        {"image:a\\b", std::nullopt},       {"image:.", std::nullopt},
        {"image:..", std::nullopt},         {"Image:x.png", std::nullopt},
        {"profile", std::nullopt},          {"image:ABC.", "ABC."},
    };
    for (const auto& c : cases) EXPECT_EQ(startBackgroundFileName(c.value), c.name) << c.value;
    EXPECT_EQ(startBackgroundPath("image:sunset.jpg", "/data"),
              std::filesystem::path("/data/Backgrounds/sunset.jpg"));
}

TEST(StartPageInputs, TheBackgroundPickerListsYourImageOnlyForAPicture) {
    using Choices = std::vector<StartBackgroundChoice>;
    const Choices two{{"profile tint", "profile"}, {"plain", "plain"}};
    struct Case {
        const char* value;
        Choices choices;
    };
    const Case cases[] = {
        {"profile", two},
        {"plain", two},
        {"", two},
        {"Image:x.png", two},
        {"image:ABC.png", {two[0], two[1], {"your image", "image:ABC.png"}}},
        // A rejected name is still the value shown, drawn as plain.
        {"image:../x.png", {two[0], two[1], {"your image", "image:../x.png"}}},
    };
    // The third choice depends on the prefix alone and carries the stored value unchanged, so the
    // picker can select what is stored even when no file name comes out of it.
    for (const auto& c : cases) EXPECT_EQ(startBackgroundChoices(c.value), c.choices) << c.value;
}

TEST(StartPageInputs, ProfileHeaderAndTexts) {
    auto snapshot = defaultSnapshot();
    // A private profile with exactly this name gets a longer title and no badge, which avoids
    // showing "private" twice. "Private" with a capital counts as a chosen name and keeps the
    // badge.
    snapshot.name = "private";
    snapshot.privateMode = true;
    EXPECT_EQ(startProfileHeader(snapshot), (StartProfileHeader{"private browsing", std::nullopt}));
    snapshot.name = "Private";
    EXPECT_EQ(startProfileHeader(snapshot), (StartProfileHeader{"Private", "private"}));
    snapshot.privateMode = false;
    EXPECT_EQ(startProfileHeader(snapshot), (StartProfileHeader{"Private", std::nullopt}));
    EXPECT_EQ(hiddenNoticeText("search"), "search or surf… hidden");
    // The notice uses the widget's title, which can differ from its id, and falls back to the id
    // when the kind is unknown.
    EXPECT_EQ(hiddenNoticeText("calendar"), "today hidden");
    EXPECT_EQ(hiddenNoticeText("odd"), "odd hidden");
    Personalization p;
    EXPECT_TRUE(canTidyWidgets(p));
    // An empty map and an unset one both mean there is nothing to tidy.
    p.widgetPositions = std::map<std::string, StartWidgetPosition>{};
    EXPECT_FALSE(canTidyWidgets(p));
    p.widgetPositions.reset();
    EXPECT_FALSE(canTidyWidgets(p));
}

TEST(StartPageInputs, TogglingAndResettingDiscardPreviews) {
    StartPageState state;
    state.dragged = "clock";
    state.dropPosition = StartWidgetPosition{};
    state.resizeSizes["notes"] = StartWidgetSize::tall;
    state.gallery = true;
    state.hiddenWidget = "pins";
    auto toggled = state;
    toggleEditing(toggled);
    EXPECT_TRUE(toggled.editing);
    EXPECT_FALSE(toggled.dragged);
    EXPECT_FALSE(toggled.dropPosition);
    EXPECT_TRUE(toggled.resizeSizes.empty());
    // The undo notice outlives a change of edit mode; just the full reset below clears it.
    EXPECT_EQ(toggled.hiddenWidget, "pins");
    resetTransientState(toggled);
    EXPECT_EQ(toggled, StartPageState{});
}

// Runs a StartPageModel against the fixture's window, with first and second as its two profiles.
// Models are locals of the test body, so they are gone before the window and queue they refer to.
class StartPageModelTest : public test::WindowTest {
protected:
    void settle() { env.settle(); }
    // Reads the window's record and not the model's snapshot, so a write is visible without
    // settling. The result is a copy, and a profile without a record reads as the defaults.
    Personalization stored(const Uuid& profile) {
        return window->profileRecord(profile).personalization.value_or(Personalization{});
    }
    // The window's sidebar, as the start page view wires it.
    StartPageModel::Hooks hooks() {
        // The value is read when the hook is called, so the model sees the sidebar's current state
        // rather than the one at construction.
        return {.sidebarPresented = [this] { return window->sidebar.sidebarPresented.get(); }};
    }
};

TEST_F(StartPageModelTest, TheSnapshotFollowsTheWindowATurnLaterAndOnlyWhenItDiffers) {
    StartPageModel model(*window, hooks(), env.mainQueue, false);
    int changes = 0;
    model.changed.connect([&] { ++changes; });
    window->updateProfile(first, [](Profile& p) { p.name = "work"; });
    // The update is deferred, so the old name must still be there until the queue has run. Several
    // changes in one turn can then share one rebuild.
    EXPECT_NE(model.snapshot().name, "work");
    settle();
    EXPECT_EQ(model.snapshot().name, "work");
    EXPECT_EQ(changes, 1);
    window->find.visible = true;
    settle();
    EXPECT_EQ(changes, 1) << "a change the page does not show leaves the snapshot alone";
}

TEST_F(StartPageModelTest, HideUndoAndDismiss) {
    StartPageModel model(*window, hooks(), env.mainQueue, true);
    model.hideWidget("clock");
    // There is one notice, and a second hide replaces it. The first widget stays hidden but can no
    // longer be undone from the notice.
    model.hideWidget("weather");
    settle();
    EXPECT_EQ(model.state().hiddenWidget, "weather");
    EXPECT_EQ(stored(first).hiddenWidgets, (std::vector<std::string>{"clock", "weather"}));
    model.undoHide("weather");
    settle();
    EXPECT_EQ(stored(first).hiddenWidgets, (std::vector<std::string>{"clock"}));
    // Hiding leaves the widget list itself untouched, which is why undoing brings the widget back
    // to its old place.
    EXPECT_EQ(stored(first).widgets, Personalization::defaultWidgets());
    EXPECT_FALSE(model.state().hiddenWidget);
    model.hideWidget("pins");
    // Dismissing removes the notice and keeps the widget hidden.
    model.dismissHiddenNotice();
    EXPECT_FALSE(model.state().hiddenWidget);
    EXPECT_EQ(stored(first).hiddenWidgets.back(), "pins");
}

TEST_F(StartPageModelTest, AProfileSwitchLeavesEditModeAndForgetsTheNotice) {
    StartPageModel model(*window, hooks(), env.mainQueue, true);
    model.openGallery();
    model.setResizePreview("clock", StartWidgetSize::wide);
    model.hideWidget("clock");
    // The switch happens with the gallery open, a preview set and a notice showing. The hide was
    // already written to the first profile and stays, whereas the previewed size is dropped.
    window->selectProfile(second, false);
    settle();
    EXPECT_EQ(model.state(), StartPageState{});
    EXPECT_EQ(stored(first).hiddenWidgets, (std::vector<std::string>{"clock"}));
    EXPECT_FALSE(window->profileRecord(first).personalization->widgetSizes->at("clock") ==
                 StartWidgetSize::wide);
}

TEST_F(StartPageModelTest, DropsAreCheckedWhenTheirDataArrives) {
    StartPageModel model(*window, hooks(), env.mainQueue, true);
    auto inputs = model.inputs(824);
    // Builds the text a drag carries. It names the window and the profile as well as the widget,
    // since the data can arrive after any of them has changed.
    auto payload = [&](const std::string& widget, Uuid windowID, Uuid profile) {
        return encodeDocument(StartWidgetDrag{windowID, profile, widget});
    };
    // What the page noted at the moment of the drop; the arriving data has to agree with it.
    const StartWidgetDropNote note{"clock", first};
    struct Case {
        std::optional<std::string> data;
        StartWidgetDropNote note;
        bool accepted;
    };
    std::string big = payload("clock", window->id, first);
    // Spaces before the last character bring the text to 2049 bytes and leave it valid JSON with
    // the right ids, so size is the one reason to refuse it.
    big.insert(big.size() - 1, std::string(2049 - big.size(), ' '));
    // Each refused case breaks one condition: no data, too much data, missing fields, another
    // widget than noted, another window, another profile, and an id that is no start widget.
    const Case cases[] = {
        {std::nullopt, note, false},
        {big, note, false},
        {"{}", note, false},
        {payload("weather", window->id, first), note, false},
        {payload("clock", Uuid::make(), first), note, false},
        {payload("clock", window->id, second), note, false},
        {payload("sidebar", window->id, first), {"sidebar", first}, false},
        {payload("clock", window->id, first), note, true},
    };
    for (const auto& c : cases) {
        model.setDragged(c.note.dragged);
        std::optional<std::string_view> data;
        // The view points into the case's own string, which lives as long as the loop, so it stays
        // valid during the call.
        if (c.data) data = *c.data;
        auto before = stored(first).widgetPositions;
        EXPECT_EQ(model.commitDrop(data, c.note, {3, 5, 0}, inputs.committed.positions), c.accepted)
            << c.data.value_or("none");
        // The drag ends whether or not the drop is accepted; otherwise the page would go on
        // showing the widget as held.
        EXPECT_FALSE(model.state().dragged);
        if (!c.accepted) {
            EXPECT_EQ(stored(first).widgetPositions, before);
        }
    }
    // Priority 1 shows that the refused drops before it did not raise the count.
    EXPECT_EQ(stored(first).widgetPositions->at("clock"), (StartWidgetPosition{3, 5, 1}));

    model.hideWidget("weather");
    model.setDragged("weather");
    EXPECT_FALSE(model.commitDrop(payload("weather", window->id, first), {"weather", first}, {0, 0, 0},
                                  inputs.committed.positions))
        << "a hidden widget is not placed";
    model.setDragged("clock");
    // Note and data still agree with each other here, so the model must also compare them with the
    // profile the window shows now.
    window->selectProfile(second, false);
    EXPECT_FALSE(
        model.commitDrop(payload("clock", window->id, first), note, {0, 0, 0}, inputs.committed.positions))
        << "the window switched profile before the data came";
}

TEST_F(StartPageModelTest, ResizesStoreOnlyNewSizesAndMovesStepOneCell) {
    StartPageModel model(*window, hooks(), env.mainQueue, true);
    model.setResizePreview("clock", StartWidgetSize::wide);
    // Square is already the clock's size, so nothing is written and false is returned, but the
    // preview is cleared all the same.
    EXPECT_FALSE(model.finishResize("clock", StartWidgetSize::square));
    EXPECT_TRUE(model.state().resizeSizes.empty());
    EXPECT_FALSE(model.finishResize("clock", std::nullopt));
    EXPECT_TRUE(model.finishResize("clock", StartWidgetSize::tall));
    EXPECT_EQ(stored(first).widgetSizes->at("clock"), StartWidgetSize::tall);

    model.moveBy("weather", -1, 0, 2, 372);
    EXPECT_EQ(stored(first).widgetPositions->at("weather").column, 0);
    model.moveBy("downloads", -1, 0, 2, 372);
    EXPECT_EQ(stored(first).widgetPositions->at("downloads").column, 0) << "left at the edge stays";
    model.moveBy("pins", 1, 0, 2, 372);
    EXPECT_EQ(stored(first).widgetPositions->at("pins").column, 2) << "a small widget fits no further right";
    model.moveBy("search", 0, -1, 2, 372);
    EXPECT_EQ(stored(first).widgetPositions->at("search").row, 0);
    // Four moves were made, and each took a priority one above the highest, including the one the
    // left edge held in place.
    auto highest = stored(first).widgetPositions->at("search").priority;
    EXPECT_EQ(highest, 4);
    // Tidying unsets the stored positions, so the layout places the widgets by itself again.
    model.tidyWidgets();
    EXPECT_FALSE(stored(first).widgetPositions);
}

TEST_F(StartPageModelTest, NotesChecklistAndGalleryWriteTheProfile) {
    StartPageModel model(*window, hooks(), env.mainQueue, false);
    model.showWidget("notes");
    model.setNotes("hello");
    EXPECT_EQ(visibleWidgets(stored(first)).back(), "notes");
    EXPECT_EQ(stored(first).notes, "hello");
    // The profile passed in is the one the drag began in. When the window shows a different one,
    // hiding would change a page the user was not dragging from.
    model.hideAfterDragOut("notes", second);
    EXPECT_TRUE(stored(first).hiddenWidgets.empty()) << "the window no longer shows the drag's profile";
    model.hideAfterDragOut("notes", first);
    EXPECT_EQ(stored(first).hiddenWidgets, (std::vector<std::string>{"notes"}));
}
