#!/usr/bin/env bash
# Installs what is missing, builds every deliverable, tool and benchmark (Release) and runs the
# main job: lumirender plays the default chord through the vocoder over the default speech
# modulator and writes lumirender.wav into build/release/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" release
cd "$root/build/release"
"$root/build/release/bin/lumirender"
