#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/base/JsonValue.h"

namespace mirl {

// One call of an extension's API as its world sends it: {"api": name, "args": [...]}.
struct ExtensionCall {
    std::string api;
    JsonValue args = JsonValue::array();
};

// The largest call the browser reads.
inline constexpr std::size_t largestExtensionCall = 8 * 1024 * 1024;

// A call the browser refuses, with the text its promise rejects with.
class ExtensionCallError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a call, checking its size, its shape and the arguments its API takes; throws
// ExtensionCallError with the reason for anything else.
ExtensionCall decodeExtensionCall(std::string_view json);

// Where a call comes from, as the browser's part of the web process reports it.
struct ExtensionCallSource {
    std::string key;
    bool contentScript = false;
    std::uint64_t frameID = 0;
    bool mainFrame = false;
    std::string origin;
    std::string url;
    // The user just used the calling frame (its transient activation), as a request for more
    // access needs.
    bool userGesture = false;
    // The script world of a content or user script; empty for the extension's own documents.
    std::string world;
    // The calling document's id, made as the frame started showing it: a message or a script can
    // name that document, and reaches nothing once the frame shows another.
    std::string documentID;
};

// The sender a message's receiver sees: the extension, the frame's address and origin, frame 0
// for a main frame, and the document's id where the call came from a document.
JsonValue messageSender(const ExtensionCallSource& source);

}  // namespace mirl
