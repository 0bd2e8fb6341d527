/*
 * Keeps a list of the style sheets put into views' frames, so that each can be found and taken out
 * again. `insert` adds a sheet to the view's content manager and records it; `remove`,
 * `documentChanged` and `removeAll` search that one list and drop the sheet and its record
 * together. Views are held weakly, so a record doesn't keep a closed tab alive.
 */
#include "web/extensions/InsertedStyles.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/base/GLibHandle.h"

namespace mirl::InsertedStyles {

namespace {

struct Inserted {
    // A GObject remembers the address of each `GWeakRef` to it, so the reference lives on the heap
    // and stays put while the vector moves its entries.
    std::shared_ptr<GWeakRef> view;
    std::string key;
    std::uint64_t engineFrameID = 0;
    bool mainFrame = false;
    std::string documentID;
    std::string css;
    bool userOrigin = false;
    // The content manager removes a sheet by its pointer, so the very object that was added is
    // kept.
    std::shared_ptr<WebKitUserStyleSheet> sheet;
};

// In the order they were put in.
std::vector<Inserted>& inserted() {
    static std::vector<Inserted> all;
    return all;
}

// Gives a strong reference for as long as the caller holds the result, or null once the view is
// gone.
GObjectRef<WebKitWebView> viewOf(const Inserted& entry) {
    return GObjectRef<WebKitWebView>::adopt(static_cast<WebKitWebView*>(g_weak_ref_get(entry.view.get())));
}

// Takes the entry's sheet out of its view, where the view is still there.
void takeOut(const Inserted& entry) {
    if (auto view = viewOf(entry))
        webkit_user_content_manager_remove_style_sheet(webkit_web_view_get_user_content_manager(view.get()),
                                                       entry.sheet.get());
}

// A main-frame entry matches by frame id 0 alone, whatever the engine's id. An entry with engine
// id 7 matches only a frame other than the main one whose engine id is 7.
bool sameFrame(const Inserted& entry, const InjectionFrame& frame) {
    return entry.mainFrame ? frame.frameID == 0 : frame.frameID != 0 && entry.engineFrameID == frame.engineID;
}

void forgetGoneViews() {
    std::erase_if(inserted(), [](const Inserted& entry) { return !viewOf(entry); });
}

}  // namespace

void insert(WebKitWebView* view, const std::string& key, const InjectionFrame& frame,
            const std::string& pattern, const ExtensionInjection::Style& style) {
    // Records of closed views are dropped here, so the list doesn't grow with tabs long gone.
    forgetGoneViews();
    bool main = frame.frameID == 0;
    // The allow list ends with a null pointer, as the engine expects. For a frame other than the
    // main one, it is what narrows `ALL_FRAMES` to the pattern.
    const char* allow[] = {pattern.c_str(), nullptr};
    std::shared_ptr<WebKitUserStyleSheet> sheet(
        webkit_user_style_sheet_new(
            style.css.c_str(),
            main ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            style.userOrigin ? WEBKIT_USER_STYLE_LEVEL_USER : WEBKIT_USER_STYLE_LEVEL_AUTHOR, allow, nullptr),
        webkit_user_style_sheet_unref);
    auto* reference = new GWeakRef;
    g_weak_ref_init(reference, view);
    std::shared_ptr<GWeakRef> weak(reference, [](GWeakRef* held) {
        g_weak_ref_clear(held);
        delete held;
    });
    webkit_user_content_manager_add_style_sheet(webkit_web_view_get_user_content_manager(view), sheet.get());
    inserted().push_back(Inserted{std::move(weak), key, frame.engineID, main, frame.documentID, style.css,
                                  style.userOrigin, sheet});
}

void remove(WebKitWebView* view, const std::string& key, const InjectionFrame& frame,
            const ExtensionInjection::Style& style) {
    auto& all = inserted();
    // Searched from the end to find the latest match. A style inserted twice needs two removals.
    for (auto entry = all.rbegin(); entry != all.rend(); ++entry) {
        if (entry->key != key || entry->css != style.css || entry->userOrigin != style.userOrigin ||
            !sameFrame(*entry, frame) || viewOf(*entry).get() != view)
            continue;
        takeOut(*entry);
        // A reverse iterator's `base()` is one element further on, so `next` is needed to hit the
        // match: for the last of three entries it gives index 2. The erase invalidates the
        // iterators, hence the return.
        all.erase(std::next(entry).base());
        return;
    }
}

void documentChanged(WebKitWebView* view, std::uint64_t engineFrameID, bool mainFrame,
                     const std::string& documentID) {
    std::erase_if(inserted(), [&](const Inserted& entry) {
        auto held = viewOf(entry);
        if (!held) return true;
        if (held.get() != view) return false;
        // A new main document clears all the view's entries. For another frame the document must
        // differ: an entry for frame 7 and document "a" goes when "b" is reported, but stays when
        // "a" is, so a style already put into the new document survives a late notice.
        bool gone = mainFrame || (!entry.mainFrame && entry.engineFrameID == engineFrameID &&
                                  entry.documentID != documentID);
        if (gone) takeOut(entry);
        return gone;
    });
}

void removeAll(const std::string& key) {
    std::erase_if(inserted(), [&](const Inserted& entry) {
        if (entry.key != key) return false;
        takeOut(entry);
        return true;
    });
}

}  // namespace mirl::InsertedStyles
