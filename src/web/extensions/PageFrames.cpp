/*
 * Translates what a web process says about frames into the ids extensions use. `ask` sends a
 * message to the page and builds the frame list from the reply, while `readNavigation` reads a
 * message the page sent by itself. Both check the parameters' type before unpacking and turn the
 * engine's unsigned ids into signed ones.
 */
#include "web/extensions/PageFrames.h"

#include <memory>
#include <string_view>
#include <utility>

#include "core/base/GLibHandle.h"
#include "webprocess/WebProcessProtocol.h"

namespace mirl::PageFrames {

void ask(WebKitWebView* view, std::function<void(WebKitWebView*, std::vector<InjectionFrame>)> done) {
    using Done = std::function<void(WebKitWebView*, std::vector<InjectionFrame>)>;
    // The callback is a C function pointer and can capture nothing, so `done` travels as a heap
    // copy through the user data.
    webkit_web_view_send_message_to_page(
        view, webkit_user_message_new(webprocess::pageFrames, nullptr), nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            // Takes the copy back, so it is freed when the callback ends, on failure too.
            std::unique_ptr<Done> done(static_cast<Done*>(data));
            // A failed send gives null here. `frames` then stays empty and `done` is still called.
            auto answer = GObjectRef<WebKitUserMessage>::adopt(
                webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(object), result, nullptr));
            GVariant* parameters = answer ? webkit_user_message_get_parameters(answer.get()) : nullptr;
            std::vector<InjectionFrame> frames;
            if (parameters &&
                g_variant_is_of_type(parameters, G_VARIANT_TYPE(webprocess::pageFramesReplyType))) {
                GVariantIter* entries = nullptr;
                g_variant_get(parameters, webprocess::pageFramesReplyType, &entries);
                guint64 id = 0, parent = 0;
                gboolean main = FALSE;
                const char *url = nullptr, *origin = nullptr, *document = nullptr;
                std::vector<std::pair<InjectionFrame, guint64>> read;
                // The strings are borrowed from the reply, which `answer` keeps alive throughout
                // the loop.
                while (g_variant_iter_next(entries, "(tbt&s&s&s)", &id, &main, &parent, &url, &origin,
                                           &document))
                    read.emplace_back(InjectionFrame{main ? std::int64_t{0} : static_cast<std::int64_t>(id),
                                                     url, origin, document, id},
                                      parent);
                // Extensions know the main frame as 0.
                for (auto& [frame, parentID] : read) {
                    for (const auto& [other, unused] : read)
                        if (parentID != 0 && other.engineID == parentID) frame.parentFrameID = other.frameID;
                    frames.push_back(frame);
                }
                g_variant_iter_free(entries);
            }
            (*done)(WEBKIT_WEB_VIEW(object), std::move(frames));
        },
        new Done(std::move(done)));
}

std::optional<NavigationEventFacts> readNavigation(WebKitUserMessage* message) {
    if (g_strcmp0(webkit_user_message_get_name(message), webprocess::frameNavigation) != 0)
        return std::nullopt;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(webprocess::frameNavigationType)))
        return std::nullopt;
    const char *event = nullptr, *url = nullptr, *document = nullptr, *parentDocument = nullptr;
    guint64 frame = 0, parent = 0;
    gboolean parentMain = FALSE;
    g_variant_get(parameters, "(&sttb&s&s&s)", &event, &frame, &parent, &parentMain, &url, &document,
                  &parentDocument);
    NavigationEventFacts facts;
    // The names must match exactly; a message with any other event name is dropped whole.
    std::string_view name(event);
    if (name == "beforeNavigate")
        facts.event = NavigationEvent::beforeNavigate;
    else if (name == "committed")
        facts.event = NavigationEvent::committed;
    else if (name == "domContentLoaded")
        facts.event = NavigationEvent::domContentLoaded;
    else if (name == "completed")
        facts.event = NavigationEvent::completed;
    else
        return std::nullopt;
    // An engine id is never 0; the main frame tells of itself otherwise.
    if (frame == 0) return std::nullopt;
    facts.frameID = static_cast<std::int64_t>(frame);
    // Parent 5 marked as main gives 0, parent 9 not marked gives 9, and parent 0 not marked gives
    // -1, meaning no known parent.
    facts.parentFrameID = parentMain ? 0 : parent != 0 ? static_cast<std::int64_t>(parent) : -1;
    facts.url = url;
    facts.documentID = document;
    facts.parentDocumentID = parentDocument;
    return facts;
}

}  // namespace mirl::PageFrames
