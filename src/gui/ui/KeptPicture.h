#pragma once

#include <cairo.h>
#include <gsk/gsk.h>

#include <functional>
#include <memory>
#include <vector>

namespace mirl {

using RenderNodeHandle = std::unique_ptr<GskRenderNode, decltype(&gsk_render_node_unref)>;

// A node that shows what `draw` draws over `bounds`, drawn once into a picture at `scale`. A cairo
// node records the calls it is drawn with and replays them in every frame: drawn into a picture
// first, it replays a copy of the picture instead of working the drawing out again.
RenderNodeHandle keptPictureNode(const graphene_rect_t& bounds, int scale, cairo_format_t format,
                                 const std::function<void(cairo_t*)>& draw);

// The pictures some shown widget holds, shared by the widgets they fit: the last widget to let one
// go frees it.
template <class Picture>
class KeptPictures {
public:
    template <class Fits>
    std::shared_ptr<const Picture> find(const Fits& fits) {
        std::erase_if(held_, [](const auto& picture) { return picture.expired(); });
        for (const auto& weak : held_)
            if (auto picture = weak.lock(); fits(*picture)) return picture;
        return nullptr;
    }
    void add(const std::shared_ptr<const Picture>& picture) { held_.push_back(picture); }

private:
    std::vector<std::weak_ptr<const Picture>> held_;
};

}  // namespace mirl
