#!/usr/bin/env bash
# Installs what is missing and builds every deliverable, tool and benchmark (Release).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" release
echo "run: release build complete in $root/build/release"
