#!/usr/bin/env bash
# Remakes the seeds of the image_reader fuzz target from real images made with dosfstools
# and mtools. The FAT16 and FAT32 images are cut after their directories: the reader opens
# trimmed images, and small seeds keep the fuzzer quick.
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/seeds/image_reader"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1 TZ=UTC
mkdir -p "$out" "$work/src/GAMES/SAVE" "$work/src/DOCS"
printf 'readme\r\n' >"$work/src/README.TXT"
printf 'x' >"$work/src/Long name here.txt"
printf 'saved' >"$work/src/GAMES/SAVE/SLOT1.SAV"
printf 'game' >"$work/src/GAMES/GAME.EXE"
printf 'doc' >"$work/src/DOCS/MANUAL.DOC"
touch -d '1994-01-01 12:00:00' "$work/src/README.TXT"

make() {  # name, kilobytes to keep (0 = all), mkfs options...
  local name="$1" keep="$2"
  shift 2
  mkfs.fat -C "$work/$name" "$@" >/dev/null
  mcopy -s -m -i "$work/$name" "$work/src"/* ::
  mattrib -i "$work/$name" +h +s +r ::README.TXT
  if ((keep > 0)); then truncate -s "${keep}K" "$work/$name"; fi
  cp "$work/$name" "$out/$name"
}
make fat12_160k.img 0 -n SEED160 160
make fat12_360k.img 0 360
make fat16_trimmed.img 48 -F 16 -s 1 -r 64 -n SEED16 2400
make fat32_trimmed.img 300 -F 32 -s 1 -f 1 -n SEED32 34000
ls -l "$out"
