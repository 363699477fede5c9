#!/usr/bin/env bash
# make_container_seeds.sh DIR: writes into DIR seeds of the container target made by the
# field's own tools from one small FAT image (mkfs.fat, mtools): qcow2 (plain and
# compressed), qcow version 1, VMDK (sparse and stream-optimized), fixed VHD, EWF
# (stored and compressed). Each seed is the target's two leading bytes (no own tail)
# and the file.
set -eu
out=$(realpath -m "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkfs.fat -C disk.img 64 >/dev/null
echo "a file" > file.txt
mcopy -i disk.img file.txt ::/
qemu-img convert -O qcow2 -o cluster_size=512 disk.img qcow2
qemu-img convert -c -O qcow2 -o cluster_size=4096 disk.img qcow2-compressed
qemu-img convert -O qcow disk.img qcow1
qemu-img convert -O vmdk disk.img vmdk-sparse
qemu-img convert -O vmdk -o subformat=streamOptimized disk.img vmdk-stream
qemu-img convert -O vpc -o subformat=fixed disk.img vhd-fixed
ewfacquire -u -q -c none -t ewf disk.img >/dev/null 2>&1 || ewfacquire -u -q -t ewf disk.img >/dev/null
mv ewf.E01 ewf-stored
ewfacquire -u -q -c deflate:best -t ewf disk.img >/dev/null 2>&1 || ewfacquire -u -q -c best -t ewf disk.img >/dev/null
mv ewf.E01 ewf-compressed
mkdir -p "$out"
for seed in qcow2 qcow2-compressed qcow1 vmdk-sparse vmdk-stream vhd-fixed ewf-stored ewf-compressed; do
    { printf '\0\0'; cat "$seed"; } > "$out/tool-$seed"
done
