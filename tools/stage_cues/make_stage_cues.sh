#!/usr/bin/env bash
# Makes the four sound cues of the stage into resources/Data/抽奖音乐/.
# Needs python3 and lame (Debian: apt-get install lame). The MP3 files are
# committed, so only a change of the sounds needs this.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="$root/resources/Data/抽奖音乐"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 "$here/make_stage_cues.py" "$work"
mkdir -p "$out"
encode() { lame --quiet -m m -b 64 --resample 44.1 "$work/$1" "$out/$2"; }
encode start.wav   "运行程序.mp3"
encode rolling.wav "抽奖进行中.mp3"
encode stop.wav    "抽奖停止.mp3"
encode result.wav  "展示中奖名单.mp3"
ls -l "$out"
