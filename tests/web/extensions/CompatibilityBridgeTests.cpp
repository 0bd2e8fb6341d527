#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <string>

#include "core/base/Resources.h"
#include "platform/GLibHandle.h"
#include "web/extensions/ScriptSyntaxCheck.h"

using namespace mirl;

namespace {

// The bridge in a JavaScriptCore context of its own, over a stand-in `chrome` whose native host
// records each message and answers it, or fails with `failure` while that is set.
class Bridge {
public:
    // `context` sets up the globals of the kind of context the bridge runs in before it loads.
    explicit Bridge(const std::string& context = "") : context_(newScriptContext()) {
        run(R"(
            globalThis.sent = [];
            globalThis.failure = undefined;
            globalThis.chrome = {runtime: {
                lastError: undefined,
                getURL: (path) => 'webkit-extension://key/' + path,
                sendNativeMessage(host, message, callback) {
                    sent.push({host, message});
                    if (failure !== undefined) {
                        chrome.runtime.lastError = {message: failure};
                        try { callback(); } finally { chrome.runtime.lastError = undefined; }
                    } else {
                        callback({value: 'answer to ' + message.operation});
                    }
                },
            }};
        )" + context);
        auto source = resourceBytes("extensions/_mirl_bridge.js");
        EXPECT_TRUE(source);
        run(source.value_or(""));
    }

    // The script's value as text, or the exception's message.
    std::string run(const std::string& script) {
        auto value = GObjectRef<JSCValue>::adopt(jsc_context_evaluate(context_.get(), script.c_str(), -1));
        if (JSCException* exception = jsc_context_get_exception(context_.get())) {
            std::string text = std::string("exception: ") + jsc_exception_get_message(exception);
            jsc_context_clear_exception(context_.get());
            return text;
        }
        if (!value || jsc_value_is_undefined(value.get())) return "undefined";
        GCharHandle text(jsc_value_to_string(value.get()));
        return text ? text.get() : "";
    }
    // What the native host was sent, as JSON.
    std::string sent() { return run("JSON.stringify(sent.map((s) => s.message))"); }

private:
    GObjectRef<JSCContext> context_;
};

}  // namespace

// Without native messaging (a content script) the bridge adds nothing.
TEST(CompatibilityBridge, DoesNothingWithoutNativeMessaging) {
    Bridge bridge("chrome.runtime.sendNativeMessage = undefined;");
    EXPECT_EQ(
        bridge.run("Object.keys(chrome).join(',') + ' ' + Object.keys(chrome.runtime).sort().join(',')"),
        "runtime getURL,lastError,sendNativeMessage");
}

// The theme calls take their window and callback from where they stand, and name the host.
TEST(CompatibilityBridge, ThemeCallsSendTheirWindowAndTheme) {
    Bridge bridge;
    bridge.run(R"(
        globalThis.answers = [];
        chrome.theme.update(7, {colors: {frame: [1, 2, 3]}}, (value) => answers.push(value));
        chrome.theme.update({colors: {}});
        chrome.theme.reset((value) => answers.push(value));
        chrome.theme.getCurrent((value) => answers.push(value));
    )");
    EXPECT_EQ(bridge.sent(),
              R"([{"operation":"theme.update","args":{"theme":{"colors":{"frame":[1,2,3]}},"windowId":7}},)"
              R"({"operation":"theme.update","args":{"theme":{"colors":{}}}},)"
              R"({"operation":"theme.reset","args":{}},{"operation":"theme.getCurrent","args":{}}])");
    EXPECT_EQ(bridge.run("JSON.stringify(answers)"),
              R"(["answer to theme.update","answer to theme.reset","answer to theme.getCurrent"])");
    EXPECT_EQ(bridge.run("sent.every((s) => s.host === 'app.quorvel.mirl.compatibility')"), "true");
}

// What the runtime has stays its own; the bridge fills in only what is missing.
TEST(CompatibilityBridge, KeepsTheRuntimesOwnAPIs) {
    Bridge bridge("chrome.theme = {mine: true}; chrome.runtime.getPlatformInfo = () => 'own';");
    EXPECT_EQ(
        bridge.run("String(chrome.theme.mine) + ' ' + chrome.runtime.getPlatformInfo() + ' ' + "
                   "typeof chrome.runtime.getBrowserInfo + ' ' + typeof chrome.fontSettings.getFontList"),
        "true own function function");
}

// Hidden documents are made at the extension's address; promises settle with the host's value or
// its failure, and callbacks get undefined on a failure.
TEST(CompatibilityBridge, PromisesAndCallbacksSettleWithTheHostsAnswer) {
    Bridge bridge;
    bridge.run(R"(
        globalThis.settled = [];
        chrome.offscreen.createDocument({url: 'doc.html', reasons: [chrome.offscreen.Reason.DOM_PARSER],
                                         justification: 'parsing'}).then((v) => settled.push(v));
        failure = 'offscreen permission was not granted';
        chrome.offscreen.hasDocument().catch((e) => settled.push('failed: ' + e.message));
        chrome.offscreen.closeDocument((v) => settled.push(String(v)));
        chrome.debugger.attach({tabId: 1}, '1.3', (v) => settled.push(String(v)));
        failure = undefined;
        chrome.tts.speak('hello').then((v) => settled.push(v));
    )");
    // The stand-in answers at once: callbacks run then, promises settle after the script.
    EXPECT_EQ(bridge.run("JSON.stringify(settled)"),
              R"(["undefined","undefined","answer to offscreen.createDocument",)"
              R"("failed: offscreen permission was not granted","answer to unsupported.tts.speak"])");
    EXPECT_EQ(bridge.run("JSON.stringify(sent[0].message.args.url) + ' ' + sent[3].message.operation + ' ' + "
                         "JSON.stringify(sent[3].message.args)"),
              "\"webkit-extension://key/doc.html\" unsupported.debugger.attach {}");
}

// A service worker's uncaught errors are reported, cut to 512 characters; a rejection without a
// reason as "Unknown background error".
TEST(CompatibilityBridge, ReportsAWorkersUncaughtErrors) {
    Bridge bridge(
        "globalThis.handlers = {}; globalThis.addEventListener = (type, handler) => { handlers[type] = "
        "handler; };");
    bridge.run(
        "handlers.error({error: new Error('x'.repeat(600))}); handlers.unhandledrejection({reason: "
        "undefined});");
    EXPECT_EQ(
        bridge.run("sent.map((s) => s.message.operation + ' ' + s.message.args.message.length).join(', ')"),
        "runtime.reportError 512, runtime.reportError 24");
    EXPECT_EQ(bridge.run("sent[1].message.args.message"), "Unknown background error");
}

// A user-script manager's userScripts calls go to the browser's host as promises, and its port
// hands the background's listeners the messages of its scripts and their answers back.
TEST(CompatibilityBridge, UserScriptManagersGetTheirAPIAndPort) {
    Bridge bridge(R"(
        globalThis.__mirlExtensionRestored = true;
        globalThis.posted = [];
        globalThis.port = {onMessage: {listeners: [], addListener(l) { this.listeners.push(l); }},
                           onDisconnect: {listeners: [], addListener(l) { this.listeners.push(l); }},
                           postMessage(message) { posted.push(message); }};
        chrome.runtime.connectNative = (host) => { globalThis.connectedTo = host; return port; };
    )");
    EXPECT_EQ(bridge.run("connectedTo"), "app.quorvel.mirl.userscripts");
    bridge.run(
        "chrome.userScripts.register([{id: 'a'}]).then((v) => { globalThis.registered = v; });"
        "chrome.userScripts.resetWorldConfiguration('w'); chrome.userScripts.getScripts();");
    EXPECT_EQ(bridge.sent(), R"([{"operation":"userScripts.register","args":{"scripts":[{"id":"a"}]}},)"
                             R"({"operation":"userScripts.resetWorldConfiguration","args":{"worldId":"w"}},)"
                             R"({"operation":"userScripts.getScripts","args":{}}])");
    EXPECT_EQ(bridge.run("registered"), "answer to userScripts.register");
    bridge.run(R"(
        chrome.runtime.onUserScriptMessage.addListener((message, sender, respond) => {
            respond('got ' + message + ' from ' + sender.tab.id);
        });
        chrome.runtime.onUserScriptConnect.addListener((scriptPort) => {
            globalThis.scriptPort = scriptPort;
            scriptPort.onMessage.addListener((message) => scriptPort.postMessage('echo ' + message));
            scriptPort.onDisconnect.addListener(() => { globalThis.scriptPortClosed = true; });
        });
        const deliver = (message) => port.onMessage.listeners.forEach((l) => l(message));
        deliver({operation: 'sendMessage', requestID: 'r1', message: 'hi', sender: {tab: {id: 4}}});
        deliver({operation: 'connect', portID: 'p', name: 'n', sender: {}});
        deliver({operation: 'postMessage', portID: 'p', message: 'x'});
        deliver({operation: 'disconnect', portID: 'p'});
    )");
    EXPECT_EQ(
        bridge.run("JSON.stringify(posted)"),
        R"([{"requestID":"r1","value":"got hi from 4"},{"operation":"portMessage","portID":"p","message":"echo x"}])");
    EXPECT_EQ(bridge.run("scriptPort.name + ' ' + scriptPortClosed"), "n true");
}

// The manager's network rules become plain filters: groups expanded, one priority higher, an
// excluded domain an "allow" rule per filter.
TEST(TampermonkeyRules, ExpandGroupsAndExcludedDomains) {
    auto context = newScriptContext();
    auto script = resourceBytes("extensions/tampermonkey-rules.js").value_or("");
    GObjectRef<JSCValue>::adopt(jsc_context_evaluate(context.get(), script.c_str(), -1));
    auto evaluate = [&](const std::string& text) {
        auto value = GObjectRef<JSCValue>::adopt(jsc_context_evaluate(context.get(), text.c_str(), -1));
        EXPECT_FALSE(jsc_context_get_exception(context.get())) << text;
        GCharHandle out(jsc_value_to_string(value.get()));
        return std::string(out ? out.get() : "");
    };
    evaluate(R"(
        let next = 100;
        globalThis.converted = __mirlTampermonkeyRules([
            {id: 1, priority: 3, condition: {urlFilter: 'x'}},
            {id: 2, priority: 3, condition: {regexFilter: '^https://(?:user|tamper)script[0-9]{1,9}\\.js(?:$|\\?|\\#)'}},
            {id: 3, priority: 1, action: {type: 'redirect'},
             condition: {regexFilter: '^https://[^#?]+/a+?\\.user\\.js', excludedRequestDomains: ['a.com', 'b.org']}},
        ], () => next++);
    )");
    EXPECT_EQ(evaluate("converted.length"), std::to_string(1 + 18 + 3));
    EXPECT_EQ(evaluate("JSON.stringify(converted[0])"),
              R"({"id":1,"priority":3,"condition":{"urlFilter":"x"}})");
    EXPECT_EQ(
        evaluate("JSON.stringify(converted[1])"),
        R"({"id":2,"priority":4,"condition":{"regexFilter":"^https://userscript[0-9]\\.js([?#].*)?$"}})");
    EXPECT_EQ(evaluate("converted[2].condition.regexFilter + ' ' + converted[2].id"),
              "^https://userscript[0-9][0-9]\\.js([?#].*)?$ 100");
    EXPECT_EQ(evaluate("converted[10].condition.regexFilter"), "^https://tamperscript[0-9]\\.js([?#].*)?$");
    EXPECT_EQ(evaluate("converted.slice(1, 19).every((rule) => rule.priority === 4)"), "true");
    EXPECT_EQ(
        evaluate(
            "JSON.stringify(converted.slice(19).map((rule) => [rule.id, rule.priority, rule.action.type, "
            "rule.condition.regexFilter, 'excludedRequestDomains' in rule.condition]))"),
        R"([[3,1,"redirect","^https://[^#?]+/a+\\.user\\.js",false],)"
        R"([117,1,"allow","^https://([^/@]+@)?([^/:]+\\.)?a\\.com(:[0-9]+)?/a+\\.user\\.js",false],)"
        R"([118,1,"allow","^https://([^/@]+@)?([^/:]+\\.)?b\\.org(:[0-9]+)?/a+\\.user\\.js",false]])");
}
