/*
 * The four surface callbacks registered on every XComponent the video module
 * is loaded for. The platform calls them on the UI thread (the JS thread).
 */
#ifndef ZORB_XCOMPONENT_SURFACE_CALLBACKS_H
#define ZORB_XCOMPONENT_SURFACE_CALLBACKS_H

#include "ace/xcomponent/native_interface_xcomponent.h"

void onSurfaceCreatedCB(OH_NativeXComponent *component, void *window);
void onSurfaceChangedCB(OH_NativeXComponent *component, void *window);
void onSurfaceDestroyedCB(OH_NativeXComponent *component, void *window);
void dispatchTouchEventCB(OH_NativeXComponent *component, void *window);

#endif
