# The one place that chooses the platform the modules are built for.
#
#   linux (default): Node-API from the installed Node.js headers; HiLog, the
#                    XComponent NDK, the native window and the audio renderer
#                    from our stand-ins in platform/ (libohos_platform.so).
#   ohos:            the OpenHarmony NDK's own headers and libraries
#                    (libace_napi.z.so, libace_ndk.z.so, libhilog_ndk.z.so,
#                    libnative_window.so, libohaudio.so, libuv.so): the
#                    OpenHarmony package's build (ohos/src/main/cpp), checked
#                    here against link-only copies (platform/device).
#
# Consumers link the interface target zorb::platform and nothing else.

set(ZORB_PLATFORM linux CACHE STRING "Platform the modules are built for: linux or ohos")
set_property(CACHE ZORB_PLATFORM PROPERTY STRINGS linux ohos)

add_library(zorb_platform_iface INTERFACE)
add_library(zorb::platform ALIAS zorb_platform_iface)

if(ZORB_PLATFORM STREQUAL "linux")
  find_program(NODE_EXECUTABLE node REQUIRED)
  execute_process(COMMAND ${NODE_EXECUTABLE} -p "require('path').resolve(process.execPath, '../../include/node')"
                  OUTPUT_VARIABLE _node_include OUTPUT_STRIP_TRAILING_WHITESPACE)
  find_path(NODE_API_INCLUDE_DIR node_api.h HINTS ${_node_include} /usr/include/node /usr/local/include/node REQUIRED)
  set(ZORB_PLATFORM_STANDIN ON)
  target_include_directories(zorb_platform_iface INTERFACE
    ${CMAKE_SOURCE_DIR}/platform/include ${NODE_API_INCLUDE_DIR})
  # Provided by platform/CMakeLists.txt.
  target_link_libraries(zorb_platform_iface INTERFACE ohos_platform)
elseif(ZORB_PLATFORM STREQUAL "ohos")
  set(ZORB_PLATFORM_STANDIN OFF)
  target_link_libraries(zorb_platform_iface INTERFACE ace_napi.z ace_ndk.z hilog_ndk.z native_window ohaudio uv)
else()
  message(FATAL_ERROR "ZORB_PLATFORM must be linux or ohos, not '${ZORB_PLATFORM}'")
endif()

# FFmpeg's libraries, found through pkg-config, unless the including project
# brings them prebuilt (ohos/src/main/cpp).
if(NOT TARGET PkgConfig::AVUTIL)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(AVUTIL REQUIRED IMPORTED_TARGET libavutil)
endif()

# Shared-library settings for everything loaded into the Node process: no
# symbol of ours may be interposed by a same-named symbol of another module,
# and dependencies are found next to the library itself.
function(zorb_shared_library target)
  set_target_properties(${target} PROPERTIES
    PREFIX "lib"
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN"
    C_VISIBILITY_PRESET default
    CXX_VISIBILITY_PRESET default)
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic -Wl,--enable-new-dtags)
endfunction()
