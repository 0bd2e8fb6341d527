#pragma once

#include <string>

namespace mirl {

// A transfer the web engine started for a page: a navigation answered with download, or a
// download item of the page's context menu. Whoever registers it decides where it goes; one
// nobody registers goes on as the engine's own.
class PageDownload {
public:
    virtual ~PageDownload() = default;
    // The address being downloaded.
    virtual std::string address() const = 0;
    virtual void cancel() = 0;
};

}  // namespace mirl
