#!/usr/bin/env bash
# The packed road side by side with ffmpeg's lut3d filter (trilinear): the same table as a
# .cube file, the same NV21 frame read and written by both, at 720p, 1080p and 2160p, with
# llvmpipe's threads (LP_NUM_THREADS) and ffmpeg's (-threads, -filter_threads) at 1, 2 and all
# cores. Each side runs as a whole process for two frame counts; the difference of the two
# wall-clock times over the difference of the counts is the steady-state time per frame, with
# start-up, context creation and program builds taken out. The machine may be shared: the two
# sides run in turn, a few rounds of both counts each, and the median of the rounds is kept.
# Usage: compare-lut3d.sh BUILD_DIR
set -euo pipefail

build=${1:?usage: compare-lut3d.sh BUILD_DIR}
frames_tool="$build/karvex-bench-frames"
cores=$(nproc)
rounds=5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

have_ffmpeg=1
if ! command -v ffmpeg > /dev/null 2>&1; then
    have_ffmpeg=0
    echo "ffmpeg is not installed: the comparison shows the packed road alone."
fi

# Milliseconds of wall-clock time of one run of the command given.
run_ms() {
    local start end
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    echo $(( (end - start) / 1000000 ))
}

engine_run() { # threads width height frames
    LP_NUM_THREADS=$1 "$frames_tool" run "$2" "$3" "$4"
}

ffmpeg_run() { # threads width height frames
    ffmpeg -hide_banner -loglevel error -nostdin -threads "$1" -filter_threads "$1" \
        -f rawvideo -pix_fmt nv21 -s "$2x$3" -stream_loop $(( $4 - 1 )) -i "$work/frame.nv21" \
        -vf "lut3d=file=$work/table.cube:interp=trilinear" \
        -threads "$1" -f rawvideo -pix_fmt nv21 -y /dev/null
}

# Steady-state milliseconds per frame of one round of one side: runner threads width height
# short long.
per_frame() {
    local short_ms long_ms
    short_ms=$(run_ms "$1" "$2" "$3" "$4" "$5")
    long_ms=$(run_ms "$1" "$2" "$3" "$4" "$6")
    awk -v a="$short_ms" -v b="$long_ms" -v n="$5" -v m="$6" \
        'BEGIN { printf "%.2f", (b - a) / (m - n) }'
}

# The median of the numbers given.
median() {
    printf "%s\n" "$@" | sort -g | awk '{ v[NR] = $1 } END {
        printf "%.1f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

"$frames_tool" cube > "$work/table.cube"

echo
echo "Packed road (table only) against ffmpeg lut3d (trilinear), NV21 in and out,"
echo "steady-state milliseconds per frame, $cores cores, $(date -u +%Y-%m-%d)"
echo
printf "| %-9s | %-7s | %11s | %11s | %22s |\n" "frame" "threads" "packed road" \
    "ffmpeg" "packed road / ffmpeg"
printf "|%s|%s|%s|%s|%s|\n" "-----------" "---------" "-------------" "-------------" \
    "------------------------"
for size in 1280x720 1920x1080 3840x2160; do
    width=${size%x*}
    height=${size#*x}
    # Fewer frames for the largest size keep the run short; enough to average out noise.
    if [[ $width -ge 3840 ]]; then short=4 long=16; else short=8 long=40; fi
    "$frames_tool" frame "$width" "$height" > "$work/frame.nv21"
    for threads in $(printf "%s\n" 1 2 "$cores" | sort -nu); do
        engine_rounds=()
        other_rounds=()
        for _ in $(seq "$rounds"); do
            engine_rounds+=("$(per_frame engine_run "$threads" "$width" "$height" "$short" "$long")")
            if [[ $have_ffmpeg -eq 1 ]]; then
                other_rounds+=("$(per_frame ffmpeg_run "$threads" "$width" "$height" "$short" \
                    "$long")")
            fi
        done
        engine=$(median "${engine_rounds[@]}")
        if [[ $have_ffmpeg -eq 1 ]]; then
            other=$(median "${other_rounds[@]}")
            ratio=$(awk -v a="$engine" -v b="$other" 'BEGIN { printf "%.2f", a / b }')
        else
            other="-"
            ratio="-"
        fi
        printf "| %-9s | %7s | %11s | %11s | %22s |\n" "$size" "$threads" "$engine" "$other" \
            "$ratio"
    done
done
