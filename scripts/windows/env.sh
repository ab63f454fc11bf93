# Sourced by the Windows scripts: where the cross toolchain, the cached Windows Qt and GoogleTest
# live, and how Wine is run.
kv_here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$kv_here/scripts/lib.sh"
kv_mingw=x86_64-w64-mingw32
# The host Qt's upstream version: the Windows Qt is built from the same source package.
kv_qt_version="$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null | sed 's/[+-].*//')"
kv_cache="${KV_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kvset540}"
kv_qt_prefix="$kv_cache/qt-$kv_qt_version-win64"
kv_gtest_prefix="$kv_cache/googletest-win64"
kv_headers_prefix="$kv_cache/headers-win64"
# Debian 12 keeps wine64 in Wine's library folder, not on the PATH.
kv_wine="$(command -v wine64 || true)"
[ -n "$kv_wine" ] || kv_wine=/usr/lib/wine/wine64
export KV_WINE="$kv_wine"
kv_wineserver="$(dirname "$kv_wine")/wineserver"

# Installs the named Debian packages that are missing.
kv_install() { "$kv_here/scripts/setup" "$@"; }
