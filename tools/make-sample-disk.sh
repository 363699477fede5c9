#!/usr/bin/env bash
# Makes the sample disk: a 200 MiB image (the virtual PC gives it 406 cylinders,
# 16 heads, 63 sectors) with a FAT16 and a FAT32 file system holding some files, laid
# out where the scan looks for FATs, then damaged as the disks this tool is for are:
# three sectors of the FAT16's first FAT copy filled by fdisk (512 bytes of F6h), and
# the partition table and the boot sectors wiped.
#
#   tools/make-sample-disk.sh [IMAGE]      (default: out/sample-disk.img)
set -eu
image=${1:-out/sample-disk.img}
mkdir -p "$(dirname "$image")"
spc=1008  # sectors per cylinder: 16 heads x 63 sectors

# FAT16 from cylinder 1, head 0 with one reserved sector: its FAT opens at 1/0/2.
fat16_start=$spc
fat16_sectors=$((100 * spc))
# FAT32 from cylinder 120, head 1 with 32 reserved sectors: its FAT opens at 120/1/33.
fat32_start=$((120 * spc + 63))
fat32_sectors=$((200 * spc))

rm -f "$image"
truncate -s 200M "$image"
sfdisk --quiet "$image" <<TABLE
label: dos
start=$fat16_start, size=$fat16_sectors, type=6
start=$fat32_start, size=$fat32_sectors, type=c
TABLE

mkfs.fat -F 16 -a -R 1 -s 4 -M 0xF8 -h "$fat16_start" --invariant -n SAMPLE16 \
    --offset="$fat16_start" "$image" $((fat16_sectors / 2)) >/dev/null 2>&1
mkfs.fat -F 32 -a -R 32 -s 1 -M 0xF8 -h "$fat32_start" --invariant -n SAMPLE32 \
    --offset="$fat32_start" "$image" $((fat32_sectors / 2)) >/dev/null 2>&1

# Some files, so that the FATs hold chains.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for n in 1 2 3 4 5 6; do
    head -c $((n * 37000)) /dev/zero | tr '\0' "$n" >"$work/FILE$n.TXT"
done
seq 1 40000 >"$work/NUMBERS.TXT"
export MTOOLS_SKIP_CHECK=1
mcopy -i "$image@@$((fat16_start * 512))" "$work"/FILE*.TXT "$work/NUMBERS.TXT" ::
mcopy -i "$image@@$((fat32_start * 512))" "$work"/*.TXT ::

# fdisk's filler over three sectors of the FAT16's first copy (sectors 5 to 7 of it).
fat16_fat=$((fat16_start + 1))
head -c $((3 * 512)) /dev/zero | tr '\0' '\366' |
    dd of="$image" bs=512 seek=$((fat16_fat + 5)) conv=notrunc status=none

# No partition table, no boot sectors (nor the FAT32 backup boot sector).
wipe() { dd if=/dev/zero of="$image" bs=512 seek="$1" count=1 conv=notrunc status=none; }
wipe 0
wipe "$fat16_start"
wipe "$fat32_start"
wipe $((fat32_start + 6))
echo "$image"
