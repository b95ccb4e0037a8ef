/*
 * Keeps the state behind a component handle: every accessor but Id() takes the one mutex for just
 * its own read or write, then lets go. Id() needs no lock because the id is const from
 * construction. No function here calls out while locked, so callbacks can use the getters freely.
 * Two calls in a row are not one atomic step: another thread may detach a window between Window()
 * and its use.
 */
#include "xcomponent.h"

#include <utility>

OH_NativeXComponent::OH_NativeXComponent(std::string id, uint64_t width, uint64_t height)
    : id_(std::move(id)), width_(width), height_(height)
{
}

const std::string &OH_NativeXComponent::Id() const
{
    return id_;
}

void OH_NativeXComponent::SetCallback(OH_NativeXComponent_Callback *callback)
{
    std::lock_guard<std::mutex> lock(mutex_);
    callback_ = callback;
}

OH_NativeXComponent_Callback *OH_NativeXComponent::Callback() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return callback_;
}

void OH_NativeXComponent::SetSize(uint64_t width, uint64_t height)
{
    std::lock_guard<std::mutex> lock(mutex_);
    width_ = width;
    height_ = height;
}

void OH_NativeXComponent::Size(uint64_t *width, uint64_t *height) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    *width = width_;
    *height = height_;
}

void OH_NativeXComponent::AttachWindow(NativeWindow *window)
{
    std::lock_guard<std::mutex> lock(mutex_);
    window_ = window;
}

NativeWindow *OH_NativeXComponent::DetachWindow()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Read and cleared under one lock, so of two racing detaches just one gets the pointer, and
    // with it the reference to drop.
    return std::exchange(window_, nullptr);
}

NativeWindow *OH_NativeXComponent::Window() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return window_;
}

void OH_NativeXComponent::BeginTouch(const OH_NativeXComponent_TouchEvent &event)
{
    std::lock_guard<std::mutex> lock(mutex_);
    touch_ = event;
}

void OH_NativeXComponent::EndTouch()
{
    std::lock_guard<std::mutex> lock(mutex_);
    touch_.reset();
}

std::optional<OH_NativeXComponent_TouchEvent> OH_NativeXComponent::Touch() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return touch_;
}
