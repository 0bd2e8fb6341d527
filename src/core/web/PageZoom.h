#pragma once

namespace mirl {

// How large a page shows, 1 for its own size.
class PageZoom {
public:
    virtual ~PageZoom() = default;

    virtual double pageZoom() const = 0;
    virtual void setPageZoom(double zoom) = 0;
};

}  // namespace mirl
