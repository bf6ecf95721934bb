# The Windows window shell's engine: the WebView2 SDK, fetched with the
# machine's dotnet into the build folder (scripts/fetch-webview2-sdk.sh). Only
# its headers and its x64 loader are used; the loader is loaded at run time
# from beside the executable, so nothing links against it.
set(FWH_WEBVIEW2_SDK "" CACHE PATH "The WebView2 SDK's native folder (empty: fetched into the build folder)")
if(NOT FWH_WEBVIEW2_SDK)
  execute_process(
    COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/fetch-webview2-sdk.sh" "${CMAKE_BINARY_DIR}/webview2"
    OUTPUT_VARIABLE _native OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE _fetched)
  if(NOT _fetched EQUAL 0)
    message(FATAL_ERROR "The WebView2 SDK could not be fetched (see the output above)")
  endif()
  set(FWH_WEBVIEW2_SDK "${_native}" CACHE PATH "The WebView2 SDK's native folder" FORCE)
endif()
if(NOT EXISTS "${FWH_WEBVIEW2_SDK}/include/WebView2.h" OR NOT EXISTS "${FWH_WEBVIEW2_SDK}/x64/WebView2Loader.dll")
  message(FATAL_ERROR "No WebView2 SDK in ${FWH_WEBVIEW2_SDK}")
endif()

add_library(fwh_webview2_sdk INTERFACE)
# The SDK's header is not ours to keep free of warnings.
target_include_directories(fwh_webview2_sdk SYSTEM INTERFACE
  "${PROJECT_SOURCE_DIR}/cmake/webview2/compat" "${FWH_WEBVIEW2_SDK}/include")
