/*
 * The JS functions each module publishes, in the order they are defined.
 */
#ifndef ZORB_NAPI_EXPORT_TABLES_H
#define ZORB_NAPI_EXPORT_TABLES_H

#include <cstddef>

#include "napi/native_api.h"

namespace zorb {

constexpr size_t kVideoExportCount = 45;
constexpr size_t kAudioExportCount = 33;

extern const napi_property_descriptor kVideoExports[kVideoExportCount];
extern const napi_property_descriptor kAudioExports[kAudioExportCount];

}  // namespace zorb

#endif
