#pragma once

// What the browser and its web-process extension say to each other with WebKitUserMessage.
// Both sides check every message against these shapes: a message that does not match is
// dropped.

namespace mirl::webprocess {

// The script world where the browser's own scripts run, apart from the page's.
inline constexpr const char* scriptWorldName = "mirl";

// The object the extension puts into that world of every frame: the browser's scripts call
// `mirl.postMessage(name, body)`, `body` being anything JSON can hold.
inline constexpr const char* scriptObjectName = "mirl";

// The script world of the password scripts, apart from the page's and the browser's other
// scripts: its messages are the only password messages the browser hears.
inline constexpr const char* credentialsWorldName = "mirl credentials";
// The one message name posted from that world.
inline constexpr const char* credentialsMessageName = "mirlPassword";

// From a page to the browser: a message of the browser's scripts with the frame it came from,
// as the extension knows it (never what the page says about itself).
// (s name, s body as JSON, t frame id, b main frame, s origin)
inline constexpr const char* scriptMessage = "mirl.script-message";
inline constexpr const char* scriptMessageType = "(sstbs)";
// The same from the password scripts' world.
inline constexpr const char* credentialsMessage = "mirl.credentials-message";

// From a page to the browser: a frame submits a form, before the submission leaves the page.
// (t frame id, b main frame, s origin, t target frame id, b target is the main frame)
inline constexpr const char* formSubmission = "mirl.form-submission";
inline constexpr const char* formSubmissionType = "(tbstb)";

// From the browser to a page: run a script in the browser's world of one frame.
// (t frame id, s script)
inline constexpr const char* evaluateInFrame = "mirl.evaluate-in-frame";
inline constexpr const char* evaluateInFrameType = "(ts)";
// The reply: whether the frame exists, whether the script ran without an exception, its value as
// JSON or the exception's text, and the frame as it is when the script ran.
// (b frame found, b ran, s value or error, t frame id, b main frame, s origin)
inline constexpr const char* evaluateInFrameReplyType = "(bbstbs)";

// From the browser to a page: run a script in a world of the page's main frame (empty: the page's
// own world; scriptWorldName or credentialsWorldName), the reply as for evaluateInFrame. Unlike the
// engine's own way, the value comes back as JSON text, so the browser's process never starts a
// JavaScript engine of its own to hold it. (s world name, s script)
inline constexpr const char* evaluateInMainFrame = "mirl.evaluate-in-main-frame";
inline constexpr const char* evaluateInMainFrameType = "(ss)";

// From the browser to a page: run a script in a world of an extension's content or user scripts
// in one frame, its value unheard. (t frame id, s world name, s script)
inline constexpr const char* evaluateInWorld = "mirl.evaluate-in-world";
inline constexpr const char* evaluateInWorldType = "(tss)";

// From the browser to a page: hand an extension's message to the listeners of its content-script
// world in one frame, named by its id (0: not named), as the main frame (b) or by the id of the
// document it shows (empty: not named); each that is named must hold. (t frame id, b main frame,
// s document id, s world name, s message as JSON, s sender as JSON). The reply carries whether a
// listener answered, and the answer as JSON or the error's text: (b, s).
inline constexpr const char* deliverInFrame = "mirl.deliver-in-frame";
inline constexpr const char* deliverInFrameType = "(tbssss)";
inline constexpr const char* deliverInFrameReplyType = "(bs)";

// From the browser to a page: the frames it shows now, its main frame first, each with its id, whether
// it is the main frame, its parent frame's id (0: none known), its document's address and origin and
// the id of that document. () -> (a(tbtsss))
inline constexpr const char* pageFrames = "mirl.page-frames";
inline constexpr const char* pageFramesReplyType = "(a(tbtsss))";

// From the browser to a page: run an extension's injection in one frame while it shows the document
// named, in the world named (empty: the page's own), once the document is as far as the time named
// ("document_start", "document_end", "document_idle"): a function body that returns the result, or a
// script whose last value is it; a promise is waited for. (t frame id, s document id, s world name,
// s time, b a function body, s code). The reply: whether the frame still shows the document, whether
// the script succeeded, the result as JSON or the error's text, and the frame. (b, b, s, t frame id,
// b main)
inline constexpr const char* runInFrame = "mirl.run-in-frame";
inline constexpr const char* runInFrameType = "(tsssbs)";
inline constexpr const char* runInFrameReplyType = "(bbstb)";

// From a page to the browser: a frame other than the main one starts to load a document
// ("beforeNavigate", the address asked for and no document id yet; told just before "committed"
// where the start went unseen), shows a new document ("committed"), has read it
// ("domContentLoaded") or has loaded it ("completed"). The engine tells the browser of its main
// frame's loads only. (s event, t frame id, t parent frame id (0: none known), b the parent is the
// main frame, s the document's address, s document id, s the parent's document id)
inline constexpr const char* frameNavigation = "mirl.frame-navigation";
inline constexpr const char* frameNavigationType = "(sttbsss)";

// From a page to the browser: a frame starts (true) or ends (false) a call of the kind named,
// "open" for `window.open`, "dialog" for alert, confirm and prompt. The engine's own request
// comes in between and names no frame.
// (s kind, b starting, t frame id, b main frame, s origin)
inline constexpr const char* frameCall = "mirl.frame-call";
inline constexpr const char* frameCallType = "(sbtbs)";

// What a web process is given as it starts: the browser's wrapper of the page's window and dialog
// functions (a function expression), the notification table below as the engine has it, the
// extension worlds (see `extensionWorlds`), the extensions' API (a function expression taking
// the global object, the call function, whether it is a content script's world, the key and the
// extension's data below) and the extensions' data (see `extensionData`).
// (s script, a{sb} origin to allowed, a{ss} world name to extension key, s API script,
//  a{ss} key to data)
inline constexpr const char* initializationType = "(sa{sb}a{ss}sa{ss})";

// From the browser to every web process: what an extension's API answers without asking, its
// localized manifest and messages, as JSON by the extension's key in lower case. Sent before any
// view of the extension loads, and again when the extension is loaded anew.
// (a{ss} key to data)
inline constexpr const char* extensionData = "mirl.extension-data";
inline constexpr const char* extensionDataType = "(a{ss})";

// From the browser to every web process: the script worlds of extensions' content scripts, world
// name to extension key. A world the process makes by a name before the browser said it is no
// extension's, so the browser sends each new name before any script of it is added.
// (a{ss} world name to extension key)
inline constexpr const char* extensionWorlds = "mirl.extension-worlds";
inline constexpr const char* extensionWorldsType = "(a{ss})";

// From a page to the browser: an extension's call of its API, from one of its content-script
// worlds or from a document on its own address, with the frame it came from as the extension
// knows it. The reply carries the result as JSON or the error's text.
// (s extension key, b from a content script, s call as JSON, t frame id, b main frame, s origin, s frame
// address, b the frame has the user's transient activation, s the script world's name: empty for a
// document's own, s the id of the calling document)
inline constexpr const char* extensionCall = "mirl.extension-call";
inline constexpr const char* extensionCallType = "(sbstbssbss)";
// (b succeeded, s result as JSON or error text)
inline constexpr const char* extensionCallReplyType = "(bs)";

// The names of the worlds of extensions' user scripts begin so. Such a world gets only the frame's
// call function (`__mirlUserScriptCall`), not the extension's API.
inline constexpr const char* userScriptWorldPrefix = "mirl.userscripts.";

// The scheme of extensions' own documents.
inline constexpr const char* extensionSchemePrefix = "webkit-extension://";

// From the browser to every web process: the sites whose notification choice every profile
// shares, true for allowed. A page's main frame reads `Notification.permission` from it. The
// engine's own table reaches only processes started after it was set, so a choice made later
// comes this way; a site the engine's table lists and this one no longer does reads "default".
// (a{sb} origin to allowed)
inline constexpr const char* notificationPermissions = "mirl.notification-permissions";
inline constexpr const char* notificationPermissionsType = "(a{sb})";

// From a web process to the browser, once as it starts: the socket it asks about the web's
// requests on (see core/extensions/WebRequestMessages.h). The reply carries the socket as the
// first descriptor of its list, and the listeners' filters.
// () -> (a(ssbbasas) listeners)
inline constexpr const char* requestChannel = "mirl.request-channel";
inline constexpr const char* requestChannelReplyType = "(a(ssbbasas))";

// From the browser to every web process: the extensions' request listeners changed.
// (a(ssbbasas) listeners)
inline constexpr const char* requestListeners = "mirl.request-listeners";
inline constexpr const char* requestListenersType = "(a(ssbbasas))";

// The largest message body the extension passes on; bigger ones are dropped.
inline constexpr unsigned long maximumMessageBytes = 16 * 1024 * 1024;

}  // namespace mirl::webprocess
