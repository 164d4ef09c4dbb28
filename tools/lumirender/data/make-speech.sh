#!/usr/bin/env bash
# Remakes speech.wav, the default modulator of lumirender: a short English
# phrase, 48 kHz mono, peak at -3 dBFS. Needs espeak-ng and sox; the build
# does not (the WAV is committed).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
text="${1:-Hello, this is the voice of the machine, singing along with you.}"
espeak-ng -v en-us -s 165 -w "$tmp/raw.wav" "$text"
sox "$tmp/raw.wav" -r 48000 -c 1 -b 16 "$here/speech.wav" rate -v gain -n -3
soxi "$here/speech.wav"
