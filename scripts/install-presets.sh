#!/usr/bin/env bash
# Installs Driftcoil's factory presets for the user who runs it, into
#   <documents>/Orvane Audio/Driftcoil/Factory Presets
# where <documents> is found exactly as the plug-in finds it (JUCE's user documents folder on Linux):
# the first XDG_DOCUMENTS_DIR line of ~/.config/user-dirs.dirs that names an existing folder,
# else ~/Documents. Like the plug-in, it reads the XDG setting from that file, not from the environment.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source_dir="$repo_root/presets/Factory"

home="${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}"
home="${home%/}"

documents_dir() {
    local config="$home/.config/user-dirs.dirs" line value
    if [[ -r $config ]]; then
        while IFS= read -r line || [[ -n $line ]]; do
            line="${line#"${line%%[![:space:]]*}"}"
            [[ $line == XDG_DOCUMENTS_DIR* ]] || continue
            value="${line//\$HOME/$home}"
            value="${value#*=}"
            value="${value#"${value%%[![:space:]]*}"}"
            value="${value%"${value##*[![:space:]]}"}"
            # Drop one leading quote and, if present, the closing one.
            if [[ $value == [\"\']* ]]; then
                value="${value:1}"
                [[ $value == *[\"\'] ]] && value="${value%?}"
            fi
            if [[ -d $value ]]; then
                printf '%s\n' "${value%/}"
                return
            fi
        done < "$config"
    fi
    printf '%s\n' "$home/Documents"
}

destination="$(documents_dir)/Orvane Audio/Driftcoil/Factory Presets"
mkdir -p "$destination"
cp -R "$source_dir"/. "$destination"/
echo "Driftcoil factory presets installed in: $destination"
