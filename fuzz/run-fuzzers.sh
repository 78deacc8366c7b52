#!/usr/bin/env bash
# Runs every fuzz target of a KARVEX_FUZZ build on its committed seed corpus.
#
#   run-fuzzers.sh <build dir> full|smoke [target...]
#
# full: a fixed number of executions per target, one million for the pure parsers and 20000
# for the targets that render through GL; smoke: five seconds per target. New inputs go to
# <build>/fuzz/corpus/<target>, findings to <build>/fuzz/artifacts/; any finding (crash,
# sanitizer report, broken invariant, leak, time-out or memory limit) fails the run.
set -euo pipefail

build=$(cd "$1" && pwd)
mode=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)

pure=(spritesjson seedstring zipreader cubereader haldreader imagefile frameinput filteroptions)
# These open an EGL display, whose Mesa allocations the leak checker cannot attribute.
gl=(zorbelseed lutfile)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${pure[@]}" "${gl[@]}")

case "$mode" in
full) pure_budget=(-runs=1000000) gl_budget=(-runs=20000) ;;
smoke) pure_budget=(-max_total_time=5) gl_budget=(-max_total_time=5) ;;
*) echo "usage: $0 <build dir> full|smoke [target...]" >&2; exit 2 ;;
esac

export MESA_SHADER_CACHE_DIR="$build/mesa-shader-cache"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
artifacts="$build/fuzz/artifacts"
logs="$build/fuzz/logs"
mkdir -p "$artifacts" "$logs"

summary=()
failed=0
for target in "${targets[@]}"; do
    exe="$build/fuzz/karvex-fuzz-$target"
    seeds="$here/corpus/$target"
    work="$build/fuzz/corpus/$target"
    if [ ! -x "$exe" ] || [ ! -d "$seeds" ]; then
        echo "no fuzz target or seed corpus named $target" >&2
        exit 2
    fi
    mkdir -p "$work"
    if [[ " ${gl[*]} " == *" $target "* ]]; then
        budget=("${gl_budget[@]}") leaks=0 timeout=60
    else
        budget=("${pure_budget[@]}") leaks=1 timeout=10
    fi
    log="$logs/$target.log"
    echo "== $target (${budget[*]}, leaks $leaks)"
    status=0
    ASAN_OPTIONS="detect_leaks=$leaks" "$exe" "${budget[@]}" -detect_leaks=$leaks \
        -timeout=$timeout -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
        "$work" "$seeds" >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    seconds=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)
    coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 || true)
    if [ "$status" -ne 0 ]; then
        failed=1
        summary+=("$target: FINDING (exit $status), see $log")
        grep -E 'ERROR|SUMMARY|invariant broken|Test unit written' "$log" | head -n 5 || true
    else
        summary+=("$target: ${runs:-?} runs in ${seconds:-?} s, ${coverage:-cov: ?}")
    fi
done

echo "== fuzzing summary ($mode)"
printf '%s\n' "${summary[@]}"
exit $failed
