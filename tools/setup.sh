#!/usr/bin/env bash
# Installs, through apt-get, the Debian packages that the machine lacks. Run as root (or
# with sudo available); does nothing when all is there.
#   tools/setup.sh demo   what building quorvan and making the sample disk need
#   tools/setup.sh test   that, and what the tests, the fuzz targets and the man page check need
# The emulators and the assembler that the tests of QUORVAN.COM use are installed when
# they can be; where they cannot, those tests are skipped and say why.
set -eu
mode=${1:-test}

# Building quorvan, with the libraries its storage layer, file-system layer and report use.
build=(cmake ninja-build g++ pkg-config
       libewf-dev libvmdk-dev libvhdi-dev libqcow-dev libbfio-dev libtsk-dev nlohmann-json3-dev zlib1g-dev
       libblkid-dev)
# Making the sample disk.
sample=(dosfstools mtools fdisk)
# The tests: GoogleTest, the container tools that make test images, GNU ddrescue and
# ddrescuelog for the images and mapfiles of --mapfile, the fuzz targets (clang's libFuzzer
# and sanitizer runtimes, llvm-cov), the man page check, and what reads the disk map back
# (an SVG renderer, an XML checker, zlib for its PNG).
tests=(libgtest-dev qemu-utils ewf-tools gddrescue clang libclang-rt-14-dev llvm man-db groff-base python3
       librsvg2-bin libxml2-utils zlib1g-dev e2fsprogs)
# Wanted where they can be had: the DOS program's tests skip without them.
optional=(dosbox qemu-system-x86 nasm)

case "$mode" in
    demo) required=("${build[@]}" "${sample[@]}"); wanted=() ;;
    test) required=("${build[@]}" "${sample[@]}" "${tests[@]}"); wanted=("${optional[@]}") ;;
    *) echo "usage: tools/setup.sh [demo|test]" >&2; exit 2 ;;
esac

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
need=(); for p in "${required[@]}"; do installed "$p" || need+=("$p"); done
want=(); for p in "${wanted[@]}"; do installed "$p" || want+=("$p"); done
[ ${#need[@]} -eq 0 ] && [ ${#want[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "setup: installing ${need[*]} ${want[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq || [ ${#need[@]} -eq 0 ]
[ ${#need[@]} -eq 0 ] || $sudo apt-get install -y -qq "${need[@]}" >/dev/null
for package in "${want[@]}"; do
    $sudo apt-get install -y -qq "$package" >/dev/null ||
        echo "setup: $package cannot be installed; the tests that need it will be skipped"
done
