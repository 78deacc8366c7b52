#!/usr/bin/env bash
# The element in gst-launch-1.0 pipelines and in gst-inspect-1.0, loaded from the build folder
# (GST_PLUGIN_PATH). Usage: pipelines.sh MODE LUT_DIR WORK_DIR; exit 77 skips.
set -euo pipefail

mode=$1
luts=$2
work=$3
rm -rf "$work"
mkdir -p "$work"

source="videotestsrc num-buffers=60 ! video/x-raw,format=NV12,width=640,height=360,framerate=30/1"
frame_bytes=$((640 * 360 * 3 / 2))
# No pipeline here needs more than a few seconds: one that runs longer has hung, and fails.
bound=60

# Runs gst-launch-1.0 for at most $bound seconds; a pipeline still running then fails.
bounded_launch() {
    local status=0
    timeout --kill-after=5 "$bound" gst-launch-1.0 "$@" || status=$?
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        echo "the pipeline did not end within $bound s: $*"
    fi
    return "$status"
}

# Runs a pipeline; a warning or an error of any element fails the test, and so does a GLib
# warning (a refused property value).
launch() {
    local log=$work/launch.log
    if ! bounded_launch "$@" >"$log" 2>&1; then
        cat "$log"
        return 1
    fi
    if grep -E '^(WARNING|ERROR)|-WARNING \*\*' "$log"; then
        return 1
    fi
}

# Runs a pipeline that must fail, with MESSAGE in what it printed: refuse MESSAGE PIPELINE...
refuse() {
    local message=$1 log=$work/launch.log status=0
    shift
    bounded_launch "$@" >"$log" 2>&1 || status=$?
    if [ "$status" -eq 0 ]; then
        echo "the pipeline ran: $*"
        return 1
    fi
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        cat "$log"
        return 1
    fi
    grep -q -- "$message" "$log" || {
        cat "$log"
        return 1
    }
}

expect_size() {
    local size
    size=$(stat -c %s "$1")
    if [ "$size" -ne "$2" ]; then
        echo "$1 holds $size bytes, not $2"
        return 1
    fi
}

case $mode in
inspect | gl-inspect)
    element=karvexfilter
    [ "$mode" = gl-inspect ] && element=glkarvexfilter
    gst-inspect-1.0 $element >"$work/inspect.txt"
    for property in lut-dir filter effects intensity orientation glitch-seed sprite-seed \
        last-sprite-seed follow-stream-time optimization; do
        # gst-inspect prints each property as "  name   : description".
        if ! grep -qE "^  $property +: [A-Z]" "$work/inspect.txt"; then
            echo "gst-inspect-1.0 lists no property $property with a description"
            cat "$work/inspect.txt"
            exit 1
        fi
    done
    # The properties a user animates take control bindings.
    for property in intensity orientation glitch-seed; do
        if ! grep -A1 -E "^  $property +:" "$work/inspect.txt" | grep -q controllable; then
            echo "$property is not controllable"
            exit 1
        fi
    done
    # The plugin names the project as its origin and the element its contact.
    grep -qE "^  Origin URL +mailto:maintainers@users\.noreply\.c-seed-5a2d092b\.example$" "$work/inspect.txt" || {
        echo "the plugin's origin is not the project's"
        exit 1
    }
    grep -qE "^  Author +Karvex Render maintainers <maintainers@users\.noreply\.c-seed-5a2d092b\.example>$" \
        "$work/inspect.txt" || {
        echo "the element names no contact"
        exit 1
    }
    ;;
gl-launch)
    # The plugin file's GL element in GL pipelines (run in Xvfb, on an OpenGL ES context): from
    # gltestsrc, and from videotestsrc through glcolorconvert twice with sprites, which follow
    # the buffers' running time, so that both files hold the same bytes.
    launch gltestsrc num-buffers=30 ! "video/x-raw(memory:GLMemory),width=320,height=180" \
        ! glkarvexfilter lut-dir="$luts" filter=warm.cube.rgb.bin effects=bloom+fringing \
        ! gldownload ! filesink location="$work/gltestsrc.rgba"
    expect_size "$work/gltestsrc.rgba" $((30 * 320 * 180 * 4))
    for run in 1 2; do
        launch $source ! glupload ! glcolorconvert ! glkarvexfilter lut-dir="$luts" \
            filter=p4_1.cube.rgb.bin effects=sprites ! gldownload \
            ! filesink location="$work/sprites-$run.rgba"
    done
    expect_size "$work/sprites-1.rgba" $((60 * 640 * 360 * 4))
    cmp "$work/sprites-1.rgba" "$work/sprites-2.rgba"
    ;;
launch)
    launch $source ! karvexfilter lut-dir="$luts" filter=warm.cube.rgb.bin \
        effects=bloom+fringing ! fakesink
    launch $source ! karvexfilter lut-dir="$luts" filter=p4_1.cube.rgb.bin \
        ! filesink location="$work/look.nv12"
    expect_size "$work/look.nv12" $((60 * frame_bytes))
    ;;
twice)
    # The sprites follow the buffers' running time: two runs give the same bytes.
    for run in 1 2; do
        launch $source ! karvexfilter lut-dir="$luts" filter=p4_1.cube.rgb.bin effects=sprites \
            ! filesink location="$work/sprites-$run.nv12"
    done
    expect_size "$work/sprites-1.nv12" $((60 * frame_bytes))
    cmp "$work/sprites-1.nv12" "$work/sprites-2.nv12"
    ;;
missing)
    # A filter that is not in the table directory, or a table directory that does not exist,
    # stops the pipeline with a clear error.
    refuse 'holds no filter "missing.cube.rgb.bin"' \
        $source ! karvexfilter lut-dir="$luts" filter=missing.cube.rgb.bin ! fakesink
    refuse 'does not exist' \
        $source ! karvexfilter lut-dir="$work/none" filter=warm.cube.rgb.bin ! fakesink
    refuse 'is not a directory' \
        $source ! karvexfilter lut-dir="$luts/warm.cube.rgb.bin" filter=warm.cube.rgb.bin \
        ! fakesink
    # A name that leaves the table directory, even one that leads to a table.
    refuse 'is not the name of a file in the table directory' \
        $source ! karvexfilter lut-dir="$luts" filter="../$(basename "$luts")/warm.cube.rgb.bin" \
        ! fakesink
    ;;
file)
    # A clip that ffmpeg makes, decoded, filtered with sprites and encoded again.
    command -v ffmpeg >/dev/null || exit 77
    for element in x264enc mp4mux qtdemux avdec_h264; do
        gst-inspect-1.0 "$element" >/dev/null 2>&1 || exit 77
    done
    ffmpeg -loglevel error -f lavfi -i testsrc=size=320x180:rate=30 -t 1 -pix_fmt yuv420p \
        -c:v libx264 "$work/clip.mp4"
    launch filesrc location="$work/clip.mp4" ! decodebin ! videoconvert \
        ! video/x-raw,format=NV12 ! karvexfilter lut-dir="$luts" filter=p4_1.cube.rgb.bin \
        effects=sprites ! videoconvert ! x264enc ! mp4mux ! filesink location="$work/out.mp4"
    frames=$(ffprobe -v error -count_frames -select_streams v:0 \
        -show_entries stream=nb_read_frames -of csv=p=0 "$work/out.mp4")
    if [ "$frames" != 30 ]; then
        echo "out.mp4 holds $frames frames, not 30"
        exit 1
    fi
    ;;
*)
    echo "unknown mode $mode"
    exit 2
    ;;
esac
