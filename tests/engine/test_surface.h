// A native window of the platform stand-in for the engine's video tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host_api.h"

namespace zorb_test {

// An XComponent surface of the host with the test's own window reference;
// used by one test thread.
class Surface {
public:
    Surface(int width, int height) {
        static std::atomic<int> next{0};
        const std::string id = "engine-test-" + std::to_string(next++);
        component_ = zorb_xcomponent_create(id.c_str(), width, height);
        if (component_ && zorb_surface_create(component_) == 0)
            window_ = zorb_surface_window(component_);
    }
    ~Surface() {
        if (window_)
            zorb_window_release(window_);
        if (component_)
            zorb_surface_destroy(component_);
    }
    Surface(const Surface &) = delete;
    Surface &operator=(const Surface &) = delete;

    OHNativeWindow *window() const { return window_; }
    uint64_t flushes() const { return zorb_window_flush_count(window_); }
    // As the app resizing its XComponent.
    bool change(int width, int height) { return zorb_surface_change(component_, width, height) == 0; }
    void destroy() {
        zorb_surface_destroy(component_);
        component_ = nullptr;
    }

    // The last flushed frame, as rows of RGBA pixels.
    struct Picture {
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;
        const uint8_t *at(int x, int y) const { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }
    };
    bool last(Picture *out) const {
        return zorb_window_last_frame(
            window_,
            [](void *ctx, const ZorbFrame *f) {
                auto *pic = static_cast<Picture *>(ctx);
                pic->width = f->width;
                pic->height = f->height;
                pic->rgba.resize(static_cast<size_t>(f->width) * f->height * 4);
                for (int y = 0; y < f->height; y++)
                    memcpy(pic->rgba.data() + static_cast<size_t>(y) * f->width * 4,
                           f->data + static_cast<size_t>(y) * f->stride, static_cast<size_t>(f->width) * 4);
            },
            out);
    }

private:
    OH_NativeXComponent *component_ = nullptr;
    OHNativeWindow *window_ = nullptr;
};

}  // namespace zorb_test
