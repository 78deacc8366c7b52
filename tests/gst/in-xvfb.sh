#!/usr/bin/env bash
# Runs a command in a virtual X server of its own: GStreamer's GL library on Mesa needs a
# native display (it cannot use a surfaceless one). Usage: in-xvfb.sh AUTH_FILE COMMAND...
# The search for a free display starts at a number taken from the process id, so that suites
# that start at the same moment rarely try the same one.
set -euo pipefail

auth=$1
shift
exec xvfb-run --auto-servernum --server-num=$((100 + $$ % 800)) --auth-file="$auth" \
    --server-args="-screen 0 640x480x24 -nolisten tcp" "$@"
