// The native window's C interface: the NDK functions producers call and the
// host's read-back functions. A failure armed by the host is delivered
// before the arguments are looked at, so that it always hits the very next
// call.
#include <cstdarg>
#include <vector>

#include "fault_injection.h"
#include "host_api.h"
#include "native_window.h"
#include "pixel_layout.h"

using zorb::platform::TakeFault;

namespace {

constexpr int32_t kOk = 0;
constexpr int32_t kFailed = -1;

int32_t SetGeometry(NativeWindow *window, va_list *args)
{
    // The two values are read in separate statements, width first: as arguments of one call, the
    // va_arg reads could run in either order and swap them.
    int32_t width = va_arg(*args, int32_t);
    int32_t height = va_arg(*args, int32_t);
    return window->SetGeometry(width, height) ? kOk : kFailed;
}

int32_t GetGeometry(NativeWindow *window, va_list *args)
{
    // The caller passes the height pointer first, the reverse of the width-then-height order used
    // to set the geometry. Both are int32_t pointers, so reading them the other way round would
    // compile and return the sizes swapped. Both are checked before the window writes, so a null
    // one leaves the other's target untouched.
    int32_t *height = va_arg(*args, int32_t *);
    int32_t *width = va_arg(*args, int32_t *);
    if (height == nullptr || width == nullptr) {
        return kFailed;
    }
    window->Geometry(width, height);
    return kOk;
}

int32_t GetFormat(NativeWindow *window, va_list *args)
{
    int32_t *format = va_arg(*args, int32_t *);
    if (format == nullptr) {
        return kFailed;
    }
    *format = window->Format();
    return kOk;
}

int32_t SetFormat(NativeWindow *window, va_list *args)
{
    return window->SetFormat(va_arg(*args, int32_t)) ? kOk : kFailed;
}

int32_t SetCrop(NativeWindow *window, va_list *args)
{
    int32_t width = va_arg(*args, int32_t);
    int32_t height = va_arg(*args, int32_t);
    return window->SetCrop(width, height) ? kOk : kFailed;
}

// `args` is a pointer so that the helpers advance the caller's own list, which the caller then
// ends. The code alone decides how many values are read and of what type, so an unknown code fails
// without reading any.
int32_t HandleOperation(NativeWindow *window, int code, va_list *args)
{
    switch (code) {
        case SET_BUFFER_GEOMETRY:
            return SetGeometry(window, args);
        case GET_BUFFER_GEOMETRY:
            return GetGeometry(window, args);
        case GET_FORMAT:
            return GetFormat(window, args);
        case SET_FORMAT:
            return SetFormat(window, args);
        case SET_SOURCE_CROP:
            return SetCrop(window, args);
        default:
            return kFailed;
    }
}

// Hands `frame` to visit as RGBA: a YUV frame as a converted copy.
template <typename Visit>
void VisitAsRgba(const NativeWindow::Frame &frame, Visit visit)
{
    // RGBA pixels go out in place with the buffer's own stride, so a frame 100 pixels wide can
    // have rows of 448 bytes, not 400.
    if (!zorb::platform::IsYuvFormat(frame.format)) {
        visit(ZorbFrame{frame.width, frame.height, frame.stride, frame.data(), frame.size(), frame.format});
        return;
    }
    // The converted copy has no row padding: 100 pixels give rows of 400 bytes. It is freed when
    // this function returns, so visit must copy whatever it wants to keep.
    const int32_t stride = frame.width * 4;
    std::vector<uint8_t> rgba(static_cast<size_t>(stride) * frame.height);
    zorb::platform::YuvToRgba(frame.format, frame.data(), frame.width, frame.height, frame.stride, frame.rows,
                              rgba.data(), stride);
    visit(ZorbFrame{frame.width, frame.height, stride, rgba.data(), rgba.size(), NATIVEBUFFER_PIXEL_FMT_RGBA_8888});
}

}  // namespace

extern "C" {

int32_t OH_NativeWindow_NativeObjectReference(void *obj)
{
    if (TakeFault(__func__)) {
        return kFailed;
    }
    // A window is looked for first, and an object that is none is then tried as a buffer. The cast
    // to a buffer is reached only once some window has claimed the object; an unknown pointer
    // fails before it.
    NativeWindow *window = NativeWindow::FromObject(obj);
    if (window != nullptr) {
        window->Reference();
        return kOk;
    }
    NativeWindow *owner = NativeWindow::OwnerOfBuffer(obj);
    return owner != nullptr && owner->ReferenceBuffer(static_cast<NativeWindowBuffer *>(obj)) ? kOk : kFailed;
}

int32_t OH_NativeWindow_NativeObjectUnreference(void *obj)
{
    NativeWindow *window = NativeWindow::FromObject(obj);
    if (window != nullptr) {
        // This may drop the last reference and delete the window, so the pointer is not used again
        // here.
        window->Unreference();
        return kOk;
    }
    NativeWindow *owner = NativeWindow::OwnerOfBuffer(obj);
    return owner != nullptr && owner->UnreferenceBuffer(static_cast<NativeWindowBuffer *>(obj)) ? kOk : kFailed;
}

int32_t OH_NativeWindow_NativeWindowHandleOpt(OHNativeWindow *window, int code, ...)
{
    if (TakeFault(__func__) || window == nullptr) {
        return kFailed;
    }
    va_list args;
    va_start(args, code);
    int32_t result = HandleOperation(window, code, &args);
    va_end(args);
    return result;
}

int32_t OH_NativeWindow_NativeWindowRequestBuffer(OHNativeWindow *window, OHNativeWindowBuffer **buffer, int *fenceFd)
{
    if (TakeFault(__func__) || window == nullptr || buffer == nullptr || fenceFd == nullptr) {
        return kFailed;
    }
    *buffer = window->Request();
    *fenceFd = -1;
    // When the window lends nothing, the caller still finds a null buffer and a fence of -1. The
    // earlier failure return leaves both outputs as they were.
    return *buffer != nullptr ? kOk : kFailed;
}

int32_t OH_NativeWindow_NativeWindowFlushBuffer(OHNativeWindow *window, OHNativeWindowBuffer *buffer, int fenceFd,
                                                Region region)
{
    (void)fenceFd;  // Buffers are handed out without a fence, so none comes back.
    (void)region;   // The whole buffer is kept, whatever part changed.
    // A failure armed by the host still takes the buffer back, as a real
    // failure does.
    bool injected = TakeFault(__func__);
    // Without a window there is nothing to give the buffer back to, so this comes before the
    // injected failure's Abort.
    if (window == nullptr) {
        return kFailed;
    }
    if (injected) {
        // Abort's result is dropped: the call reports failure whether or not the buffer was lent
        // out by this window.
        window->Abort(buffer);
        return kFailed;
    }
    return window->Flush(buffer) ? kOk : kFailed;
}

int32_t OH_NativeWindow_NativeWindowAbortBuffer(OHNativeWindow *window, OHNativeWindowBuffer *buffer)
{
    // A failure armed by the host still takes the buffer back, as a real
    // failure does.
    bool injected = TakeFault(__func__);
    if (window == nullptr) {
        return kFailed;
    }
    if (injected) {
        window->Abort(buffer);
        return kFailed;
    }
    return window->Abort(buffer) ? kOk : kFailed;
}

BufferHandle *OH_NativeWindow_GetBufferHandleFromNative(OHNativeWindowBuffer *buffer)
{
    if (TakeFault(__func__) || buffer == nullptr) {
        return nullptr;
    }
    // The handle is a member of the buffer, so the pointer is valid only as long as the buffer
    // exists.
    return &buffer->handle;
}

void zorb_window_release(OHNativeWindow *window)
{
    // Drops one reference only, so the window lives on while a producer still holds its own.
    window->Unreference();
}

void zorb_window_size(OHNativeWindow *window, int32_t *width, int32_t *height)
{
    window->SurfaceSize(width, height);
}

uint64_t zorb_window_flush_count(OHNativeWindow *window)
{
    return window->FlushCount();
}

bool zorb_window_last_frame(OHNativeWindow *window, void (*visit)(void *context, const ZorbFrame *frame),
                            void *context)
{
    // The callback runs under the window's lock, conversion included. It must not ask the same
    // window for a frame again, because the mutex is not recursive. Before the first flush the
    // callback is not run and the result is false.
    return window->VisitLastFrame([visit, context](const NativeWindow::Frame &frame) {
        VisitAsRgba(frame, [&](const ZorbFrame &view) { visit(context, &view); });
    });
}

bool zorb_window_last_buffer(OHNativeWindow *window, void (*visit)(void *context, const ZorbFrame *frame),
                             void *context)
{
    // The view carries no count of hidden rows, so a reader would look for chroma right after
    // `height` rows. A picture of 1920 by 1080 in a buffer of 1088 rows is therefore compacted.
    // Cropping only the width from 1920 to 1900 is not a reason to copy: StrideFor gives 1920 for
    // both, so the planes already lie where they are expected. RGBA has no later plane to
    // misplace.
    return window->VisitLastFrame([visit, context](const NativeWindow::Frame &frame) {
        // A cropped YUV frame comes out as a buffer of the part shown.
        if (zorb::platform::IsYuvFormat(frame.format) && (frame.rows != frame.height ||
                                                          frame.stride != zorb::platform::StrideFor(frame.format, frame.width))) {
            const std::vector<uint8_t> part = zorb::platform::CompactYuv(frame.format, frame.data(), frame.width,
                                                                         frame.height, frame.stride, frame.rows);
            ZorbFrame view{frame.width, frame.height, zorb::platform::StrideFor(frame.format, frame.width),
                           part.data(), part.size(), frame.format};
            visit(context, &view);
            return;
        }
        ZorbFrame view{frame.width, frame.height, frame.stride, frame.data(), frame.size(), frame.format};
        visit(context, &view);
    });
}

bool zorb_window_last_buffer_size(OHNativeWindow *window, int32_t *width, int32_t *height)
{
    // Reports the whole buffer, not the crop: 1080 rows shown of a 1088-row buffer give a height
    // of 1088. Neither output is written when nothing was flushed yet.
    return window->VisitLastFrame([width, height](const NativeWindow::Frame &frame) {
        *width = frame.bufferWidth;
        *height = frame.rows;
    });
}

void zorb_window_capture(OHNativeWindow *window, uint64_t every, size_t limit)
{
    window->Capture(every, limit);
}

size_t zorb_window_take_captured(OHNativeWindow *window,
                                 void (*visit)(void *context, uint64_t number, int64_t flushed_ns,
                                               const ZorbFrame *frame),
                                 void *context)
{
    // Here the callback runs without the window's lock, after waiting producers have been woken,
    // so a slow conversion does not keep the lock from them. The flush time is passed separately
    // because the view has no place for it.
    return window->TakeCaptured([visit, context](uint64_t number, const NativeWindow::Frame &frame) {
        VisitAsRgba(frame, [&](const ZorbFrame &view) { visit(context, number, frame.flushedNs, &view); });
    });
}

}  // extern "C"
