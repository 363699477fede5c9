#!/usr/bin/env bash
# Installs, through apt-get, what the build, the sample disk and the tests need and the
# machine lacks. Run as root (or with sudo available); does nothing when all is there.
# The emulators and the assembler that the tests of QUORVAN.COM use are installed when
# they can be; where they cannot, those tests are skipped and say why.
set -eu
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
[ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
command -v mkfs.fat >/dev/null || need+=(dosfstools)
command -v mcopy >/dev/null || need+=(mtools)
command -v sfdisk >/dev/null || need+=(fdisk)
want=()
command -v dosbox >/dev/null || want+=(dosbox)
command -v qemu-system-i386 >/dev/null || want+=(qemu-system-x86)
command -v nasm >/dev/null || want+=(nasm)
[ ${#need[@]} -eq 0 ] && [ ${#want[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "setup: installing ${need[*]} ${want[*]}"
export DEBIAN_FRONTEND=noninteractive
if [ ${#need[@]} -gt 0 ]; then
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq "${need[@]}" >/dev/null
else
    $sudo apt-get update -qq || true
fi
for package in "${want[@]}"; do
    $sudo apt-get install -y -qq "$package" >/dev/null ||
        echo "setup: $package cannot be installed; the tests that need it will be skipped"
done
