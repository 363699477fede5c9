#!/usr/bin/env bash
# tools/fuzz.sh [SECONDS]: runs every fuzz target of tests/fuzz/ for SECONDS (default 60)
# each, starting from its seed corpus, then prints per target the executions, the
# coverage of src/ and host/ lines over everything its corpus reaches (and of the storage
# layer's files one by one), and every crash with the command that reproduces it; then
# the coverage of all targets together. Builds with clang in build-fuzz/ (AddressSanitizer,
# UBSan) and build-fuzz-cov/ (source coverage); corpora and crashes go to out/fuzz/.
# FUZZ_JOBS (default 4) processes fuzz each target at once.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${FUZZ_JOBS:-4}
tools/setup.sh test
targets=(whole_run command_line journal container file_system mapfile)
fuzzers=("${targets[@]/%/_fuzzer}")

configure() {  # configure DIR OPTIONS...
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQUORVAN_TESTS=OFF -DQUORVAN_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" --target "${fuzzers[@]}"
}
configure build-fuzz -DQUORVAN_SANITIZE=ON
configure build-fuzz-cov -DQUORVAN_FUZZ_COVERAGE=ON

mkdir -p out/fuzz
export LSAN_OPTIONS="suppressions=$PWD/tests/fuzz/lsan.supp"
profiles=out/fuzz/profiles
rm -rf "$profiles" && mkdir -p "$profiles"
status=0
for t in "${targets[@]}"; do
    dir=out/fuzz/$t
    mkdir -p "$dir/corpus"
    rm -f "$dir"/crash-* "$dir"/timeout-* "$dir"/oom-* "$dir"/leak-*
    echo "== $t: fuzzing for $seconds s with $jobs processes"
    # Fork mode goes on after a crash, so that one run finds every fault it can.
    build-fuzz/tests/fuzz/${t}_fuzzer -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        -max_total_time="$seconds" -timeout=60 -entropic_scale_per_exec_time=1 \
        -artifact_prefix="$dir/" "$dir/corpus" "tests/fuzz/corpus/$t" >"$dir/log" 2>&1 || true
    last=$(grep -E '^#[0-9]+:' "$dir/log" | tail -1)
    runs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
    echo "$t: ${runs:-0} executions in $seconds s ($(( ${runs:-0} / seconds )) a second), corpus $(ls "$dir/corpus" | wc -l) inputs"
    # Coverage: the corpus and the seeds once more through the coverage build.
    LLVM_PROFILE_FILE="$PWD/$profiles/$t-%p.profraw" build-fuzz-cov/tests/fuzz/${t}_fuzzer -runs=0 \
        "$dir/corpus" "tests/fuzz/corpus/$t" >/dev/null 2>&1 || true
    llvm-profdata merge -sparse "$profiles/$t"-*.profraw -o "$profiles/$t.profdata"
    echo "  coverage of src/ and host/ (regions, functions, lines) by $t:"
    llvm-cov report "build-fuzz-cov/tests/fuzz/${t}_fuzzer" -instr-profile="$profiles/$t.profdata" "$PWD/src" "$PWD/host" |
        awk '/^TOTAL/ { print "    " $0 }'
    llvm-cov report "build-fuzz-cov/tests/fuzz/${t}_fuzzer" -instr-profile="$profiles/$t.profdata" "$PWD/host/storage" |
        awk '/\.cpp/ { n = split($1, p, "/"); printf "    %-22s lines %s\n", p[n], $(NF - 3) }'
    # Crashes, one line per kind of fault: how many inputs, and one that reproduces it.
    declare -A seen=() count=()
    slow=$(ls "$dir" | grep -c '^timeout-' || true)
    [ "$slow" -eq 0 ] || echo "  slow: $slow inputs ran over 60 s (a geometry of tens of thousands of cylinders on the ATA path, or a hang): $dir/timeout-*"
    for crash in "$dir"/crash-* "$dir"/oom-*; do
        [ -e "$crash" ] || continue
        status=1
        why=$(build-fuzz/tests/fuzz/${t}_fuzzer "$crash" 2>&1 |
              grep -m1 -E 'oracle failed: [^:]*|ERROR: AddressSanitizer: [a-z-]*|runtime error: .*|ERROR: libFuzzer: [a-z -]*' -o)
        why=${why:-$(basename "$crash")}
        count[$why]=$(( ${count[$why]:-0} + 1 ))
        [ -n "${seen[$why]:-}" ] || seen[$why]=$crash
    done
    for why in "${!seen[@]}"; do
        echo "  found (${count[$why]} inputs): $why"
        echo "    reproduce: QUORVAN_FUZZ_SHOW=1 build-fuzz/tests/fuzz/${t}_fuzzer ${seen[$why]}"
    done
    unset seen count
done

llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles/merged.profdata"
objects=(build-fuzz-cov/tests/fuzz/whole_run_fuzzer)
for f in "${fuzzers[@]:1}"; do objects+=(-object "build-fuzz-cov/tests/fuzz/$f"); done
echo "== coverage of src/ and host/ (lines), all targets together"
llvm-cov report "${objects[@]}" -instr-profile="$profiles/merged.profdata" "$PWD/src" "$PWD/host" |
    awk 'NR == 1 || /^TOTAL/'
echo "(per file: llvm-cov report ${objects[*]} -instr-profile=$profiles/merged.profdata src host)"
exit $status
