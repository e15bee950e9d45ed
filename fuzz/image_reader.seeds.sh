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
# Gives the subdirectory entry "A" of every directory of a FAT12/16 image a twin in the next
# free slot (every other twin named "a"), as fsck.fat's "Duplicate directory entry" finds.
twins() {
  perl -e '
    open my $f, "+<:raw", $ARGV[0] or die; local $/; my $b = <$f>;
    my ($bps, $res, $re, $fs) = map { unpack("v", substr($b, $_, 2)) } 11, 14, 17, 22;
    my ($spc, $nf) = map { ord(substr($b, $_, 1)) } 13, 16;
    my $root = ($res + $nf * $fs) * $bps;
    my $data = $root + int(($re * 32 + $bps - 1) / $bps) * $bps;
    my $cl = $bps * $spc;
    my @regions = ([$root, $data]);
    for (my $at = $data; $at + $cl <= length($b); $at += $cl) {
      push @regions, [$at, $at + $cl] if substr($b, $at, 11) eq ".          ";
    }
    my $lower = 0;
    for my $r (@regions) {
      my ($from, $to) = @$r; my ($a, $free) = (-1, -1);
      for (my $at = $from; $at + 32 <= $to; $at += 32) {
        if (ord(substr($b, $at, 1)) == 0) { $free = $at; last; }
        $a = $at if substr($b, $at, 11) eq "A          " && (ord(substr($b, $at + 11, 1)) & 0x10);
      }
      next if $a < 0 || $free < 0;
      my $e = substr($b, $a, 32); substr($e, 0, 1) = "a" if $lower; $lower = !$lower;
      substr($b, $free, 32) = $e;
    }
    seek $f, 0, 0; print $f $b; close $f;' "$1"
}

make fat12_160k.img 0 -n SEED160 160
make fat12_360k.img 0 360
make fat16_trimmed.img 48 -F 16 -s 1 -r 64 -n SEED16 2400
make fat32_trimmed.img 300 -F 32 -s 1 -f 1 -n SEED32 34000
# Forty nested directories, each holding its subdirectory twice: listed 2^40 times by a walk
# that follows every entry.
mkfs.fat -C "$work/twins.img" 360 >/dev/null
path=""
for i in $(seq 1 40); do path="$path/A"; mmd -i "$work/twins.img" "::$path"; done
mcopy -i "$work/twins.img" "$work/src/README.TXT" "::$path/DEEP.TXT"
twins "$work/twins.img"
cp "$work/twins.img" "$out/twin_directories.img"

# The archival formats, made from the 160k seed by libdsk's own converter, and the containers.
small="$work/fat12_160k.img"
for t in imd tele copyqm cfi ldbs; do
  dsktrans -otype "$t" "$small" "$out/fat12_160k.$t" >/dev/null 2>&1
done
gzip -9 -c "$small" >"$out/fat12_160k.img.gz"
(cd "$work" && zip -q -9 "$out/one_image.zip" fat12_160k.img)
ls -l "$out"
