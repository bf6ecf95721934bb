#pragma once
// The WebView2 SDK's header as mingw-w64 can read it: its interfaces carry a
// control-flow-guard annotation that only Microsoft's compiler defines.
#include <windows.h>

#ifndef DECLSPEC_XFGVIRT
#define DECLSPEC_XFGVIRT(base, func)
#endif

#include <WebView2.h>
