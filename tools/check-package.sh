#!/usr/bin/env bash
# Makes the Debian packages from a build directory (cpack -G DEB), checks
# them with lintian (an error fails; warnings are shown) and checks that
# each holds the files it must.
#
#   tools/check-package.sh [BUILD_DIR]      (default: build)
set -euo pipefail
build=${1:-build}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
cd "$build"
# Where the modules go (lib/afterglow, or the multiarch libdir when the
# build was configured for the prefix /usr).
moduledir=$(sed -n 's/^AFTERGLOW_INSTALL_MODULEDIR:STRING=//p' CMakeCache.txt)
rm -rf packages
cpack -G DEB >cpack.log 2>&1 || { tail -30 cpack.log; exit 1; }
cd packages
version=$(dpkg-deb -f afterglow_*.deb Version)
arch=$(dpkg --print-architecture)

status=0
report=$(lintian --fail-on error ./*.deb 2>&1) || status=$?
grep -v 'running with root privileges' <<<"$report" || true
[[ $status == 0 ]] || { echo "lintian reports errors"; exit 1; }

fail=0
expect() {  # PACKAGE PATH...: each PATH is in the package
  local deb="$1_${version}_${arch}.deb" contents
  shift
  contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
  for path in "$@"; do
    grep -qxF "./$path" <<<"$contents" || { echo "$deb lacks $path"; fail=1; }
  done
}
expect afterglow usr/games/afterglow usr/share/man/man6/afterglow.6.gz \
  usr/share/applications/afterglow.desktop usr/share/metainfo/org.example.afterglow.metainfo.xml \
  usr/share/icons/hicolor/16x16/apps/afterglow.png usr/share/icons/hicolor/48x48/apps/afterglow.png \
  usr/share/icons/hicolor/256x256/apps/afterglow.png usr/share/bash-completion/completions/afterglow \
  usr/share/doc/afterglow/copyright usr/share/doc/afterglow/changelog.gz \
  usr/share/xscreensaver/config/afterglow.xml usr/libexec/xscreensaver/afterglow
for kind in window record terminal; do
  expect afterglow-$kind "usr/$moduledir/afterglow-$kind.so" usr/share/doc/afterglow-$kind/copyright
done
expect afterglow-record "usr/$moduledir/afterglow-video.so"
# The program alone needs none of the modules' libraries.
depends=$(dpkg-deb -f afterglow_*.deb Depends)
for lib in libsdl2 libavcodec libavformat libchafa; do
  [[ $depends != *$lib* ]] || { echo "afterglow depends on $lib: $depends"; fail=1; }
done
for pair in window:libsdl2 record:libavcodec terminal:libchafa; do
  d=$(dpkg-deb -f "afterglow-${pair%%:*}_${version}_${arch}.deb" Depends)
  [[ $d == *"afterglow (= $version)"* && $d == *${pair#*:}* ]] || { echo "afterglow-${pair%%:*}: Depends: $d"; fail=1; }
done
# Unpacked together, as dpkg would put them: the program from /usr/games
# plays to the golden trace and loads its recorder from its module directory.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
for deb in ./*.deb; do dpkg-deb --extract "$deb" "$root"; done
golden=$source_dir/tests/golden/show.trace
"$root/usr/games/afterglow" --headless --trace - | cmp -s - "$golden" ||
  { echo "the packaged program's trace differs from $golden"; fail=1; }
"$root/usr/games/afterglow" --record "$root/short.gif" --size 64x48 --keys esc-down@p20 >/dev/null &&
  [[ $(head -c 6 "$root/short.gif") == GIF89a ]] || { echo "the packaged recorder did not record"; fail=1; }
"$root/usr/games/afterglow" --record "$root/short.mp4" --size 64x48 --keys esc-down@p20 >/dev/null &&
  [[ $(head -c 8 "$root/short.mp4" | tail -c 4) == ftyp ]] ||
  { echo "the packaged recorder did not record a video"; fail=1; }
# XScreenSaver's hacks directory leads to the program.
[[ $(readlink -f "$root/usr/libexec/xscreensaver/afterglow") == "$(readlink -f "$root/usr/games/afterglow")" ]] ||
  { echo "usr/libexec/xscreensaver/afterglow does not lead to usr/games/afterglow"; fail=1; }
for deb in ./*.deb; do
  scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'post|pre' || true)
  [[ -z $scripts ]] || { echo "$deb has maintainer scripts: $scripts"; fail=1; }
done
[[ $fail == 0 ]] && echo "packages: $(ls ./*.deb | tr '\n' ' ')"
exit $fail
