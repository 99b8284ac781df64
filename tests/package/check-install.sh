#!/usr/bin/env bash
# The Debian package's file list: installs the build's package contents into a scratch root as
# cpack does (prefix /usr) and checks that exactly the plug-in's files are there: both bundles,
# the LV2 and VST3 presets, the application with its desktop entry and icon, and the licences.
# Usage: check-install.sh <build dir> <factory preset folder>
set -euo pipefail
build=$1 presets=$2
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT

DESTDIR="$root" cmake --install "$build" --prefix /usr > /dev/null
actual="$(cd "$root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)"

preset_count="$(find "$presets" -name '*.preset' | wc -l)"
expected="$(
    {
        echo usr/bin/driftcoil
        echo usr/lib/vst3/Driftcoil.vst3/Contents/x86_64-linux/Driftcoil.so
        for file in dsp.ttl libDriftcoil.so manifest.ttl ui.ttl; do echo "usr/lib/lv2/Driftcoil.lv2/$file"; done
        (cd "$build/lv2" && find Driftcoil-Presets.lv2 -type f | sed 's|^|usr/lib/lv2/|')
        # One VST3 preset file per shipped preset, named as the plug-in lists it.
        (cd "$presets" && find . -maxdepth 1 -name '*.preset' | sed 's|^\./\(.*\)\.preset$|usr/share/vst3/presets/Orvane Audio/Driftcoil/\1.vstpreset|')
        echo usr/share/applications/driftcoil.desktop
        echo usr/share/icons/hicolor/256x256/apps/driftcoil.png
        echo usr/share/doc/driftcoil/copyright
        echo usr/share/doc/driftcoil/fonts-liberation2-OFL.txt
    } | LC_ALL=C sort
)"

status=0
if [[ "$actual" != "$expected" ]]; then
    echo "package files differ from the expected list (< expected, > installed):"
    diff <(echo "$expected") <(echo "$actual") || true
    status=1
fi
# One LV2 preset per shipped preset, besides the bundle's manifest.
lv2_presets="$(find "$root/usr/lib/lv2/Driftcoil-Presets.lv2" -name '*.ttl' ! -name manifest.ttl | wc -l)"
if ((lv2_presets != preset_count)); then
    echo "$lv2_presets LV2 presets for $preset_count shipped presets"
    status=1
fi
if [[ ! -x "$root/usr/bin/driftcoil" ]]; then
    echo "usr/bin/driftcoil is not executable"
    status=1
fi
if ! grep -qx 'Exec=driftcoil' "$root/usr/share/applications/driftcoil.desktop" \
    || ! grep -qx 'Icon=driftcoil' "$root/usr/share/applications/driftcoil.desktop"; then
    echo "the desktop entry does not start driftcoil with its icon"
    status=1
fi
((status == 0)) && echo "package holds the $(echo "$actual" | wc -l) expected files"
exit $status
