#!/usr/bin/env bash
# Fetches the WebView2 SDK with the machine's dotnet into a folder of the
# build:   fetch-webview2-sdk.sh DEST
# and prints the SDK's native folder (include/, x64/WebView2Loader.dll).
# The version is the one named in cmake/webview2/webview2-sdk.csproj.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dest=$1
project=$root/cmake/webview2/webview2-sdk.csproj
version=$(sed -n 's/.*Include="Microsoft.Web.WebView2" Version="\[\([^]]*\)\]".*/\1/p' "$project")
native=$dest/packages/microsoft.web.webview2/$version/build/native

if [[ ! -f $native/include/WebView2.h || ! -f $native/x64/WebView2Loader.dll ]]; then
  if ! command -v dotnet >/dev/null; then
    echo "fetch-webview2-sdk.sh: the .NET SDK (dotnet) is needed to fetch the WebView2 SDK" >&2
    exit 1
  fi
  export DOTNET_NOLOGO=1 DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
  # Restored from a copy in the build folder, so the source tree stays clean.
  mkdir -p "$dest/project"
  cp "$project" "$dest/project/"
  framework=net$(dotnet --version | cut -d. -f1-2)
  dotnet restore "$dest/project/webview2-sdk.csproj" --packages "$dest/packages" \
         -p:SdkFramework="$framework" >"$dest/restore.log" 2>&1 || { cat "$dest/restore.log" >&2; exit 1; }
fi
echo "$native"
