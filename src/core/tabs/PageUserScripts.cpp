/*
 * Lists the scripts a page gets, joins each one's resource files into one source text and adds it
 * to the page's script set. Message handlers are registered separately, one per name, and all of
 * them forward to a single callback. Scripts can be added again after they were removed, while the
 * handlers are meant to be registered once per page.
 */
#include "core/tabs/PageUserScripts.h"

#include "core/base/Resources.h"
#include "core/extensions/WebStoreBridge.h"

namespace mirl {

std::vector<PageUserScript> pageUserScripts() {
    const auto page = ScriptWorld::page;
    const auto browser = ScriptWorld::client;
    // Each row gives resources, world, start-of-document flag and main-frame-only flag. The first
    // row therefore runs in the page's world at document start in the main frame only, and the
    // last in the client world at document end in every frame.
    return {
        {{"scripts/page/layout-viewport.js"}, page, true, true},
        {{"scripts/page/blocked-popups.js"}, page, true, false},
        {{"scripts/page/popup-relay.js"}, browser, true, false},
        {{"scripts/page/shortcuts.js"}, browser, true, false},
        {{"scripts/page/audio-recovery.js"}, page, true, false},
        {{"scripts/page/link-hover.js"}, browser, true, false},
        {{"scripts/page/favicon-reporter-head.js", "scripts/favicon-links.js",
          "scripts/page/favicon-reporter-tail.js"},
         browser,
         true,
         true},
        {{"scripts/page/media.js"}, browser, false, false},
    };
}

std::optional<std::string> pageUserScriptSource(const PageUserScript& script) {
    std::string source;
    for (const auto& resource : script.resources) {
        auto bytes = resourceBytes(resource);
        // One missing piece drops the whole script, so a partly joined source is never installed.
        if (!bytes) return std::nullopt;
        source += *bytes;
        // The line break keeps a file that ends in a line comment, or without a newline, from
        // running into the next file's first line.
        source += '\n';
    }
    return source;
}

const std::vector<std::string_view>& pageScriptMessageNames() {
    using namespace scriptMessageName;
    // Static, so the returned reference and the views in it stay valid after the call.
    static const std::vector<std::string_view> names = {blockedPopup, pageRevision, linkPreview, favicon,
                                                        shortcut,     store,        media,       password};
    return names;
}

void addPageUserScripts(PageScripts& page, const std::string& storeOrigin) {
    for (const auto& script : pageUserScripts()) {
        auto source = pageUserScriptSource(script);
        // A script missing from the build is left out; the others still run.
        if (!source) continue;
        page.addUserScript(UserScript{std::move(*source), script.world,
                                      script.atDocumentStart ? ScriptInjectionTime::documentStart
                                                             : ScriptInjectionTime::documentEnd,
                                      script.mainFrameOnly});
    }
    // Added after the loop to keep it last; when no source comes back, nothing is added.
    if (auto source = webStorePageScript(storeOrigin))
        page.addUserScript(UserScript{std::move(*source), ScriptWorld::client, ScriptInjectionTime::documentEnd, true});
}

void addPageScriptMessageHandlers(
    PageScripts& page,
    std::function<void(std::string_view name, const JsonValue& body, const ScriptMessageSender& sender)> deliver) {
    // All handlers share this one callback object instead of holding copies, so any state inside
    // it is common to every message name. It lives as long as the last handler that refers to it.
    auto shared = std::make_shared<decltype(deliver)>(std::move(deliver));
    for (auto name : pageScriptMessageNames())
        page.addScriptMessageHandler(std::string(name), [shared](const ScriptMessage& message) {
            // A message from the page's own world leaves both world flags false, which lets the
            // receiver tell it from a client or credentials message.
            ScriptMessageSender sender{message.world == ScriptWorld::client, message.frame.frameID,
                                       message.frame.mainFrame, message.frame.origin,
                                       message.world == ScriptWorld::credentials};
            (*shared)(message.name, message.body, sender);
        });
}

}  // namespace mirl
