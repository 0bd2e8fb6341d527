#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/network/AssetTransfer.h"

namespace mirl {

// Lays out HTML that was already downloaded, with no page script, no load and no address, and
// reads its visible main content as text for an AI model.
class OfflinePageReader {
public:
    // Ends a read: `done` runs with a cancellation error and the view stops.
    class Reading {
    public:
        virtual ~Reading() = default;
        virtual void cancel() = 0;
    };

    virtual ~OfflinePageReader() = default;
    // The text (possibly empty) or the error; `done` runs once, on the main thread.
    virtual std::shared_ptr<Reading> readHTML(const std::string& html,
                                              std::function<void(AssetResult)> done) = 0;
};

}  // namespace mirl
