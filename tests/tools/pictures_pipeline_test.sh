#!/bin/sh
# The build's picture rules on a good and a malformed vector picture: the good one
# becomes a bitmap, the malformed one stops the build with a message naming it.
#   pictures_pipeline_test.sh SOURCE_DIR W16PIC FIXTURE_DIR WORK_DIR GENERATOR
set -u
source=$1 w16pic=$2 fixtures=$3 work=$4 generator=$5
failures=0

# Configures and builds the one-picture project for PICTURE; the build's output goes to WORK/NAME.log.
draw() {
    name=$(basename "$1" .svg)
    rm -rf "$work/$name"
    cmake -S "$source/tests/tools/pictures_pipeline" -B "$work/$name" -G "$generator" \
        -DW16_SOURCE_DIR="$source" -DW16PIC="$w16pic" -DPICTURE="$1" >"$work/$name.log" 2>&1 \
        && cmake --build "$work/$name" >>"$work/$name.log" 2>&1
}

mkdir -p "$work"
if ! draw "$fixtures/good.svg" || [ "$(head -c 2 "$work/good/out/good.bmp")" != BM ]; then
    echo "FAIL good.svg: no bitmap"; cat "$work/good.log"
    failures=$((failures + 1))
fi
if draw "$fixtures/unclosed.svg"; then
    echo "FAIL unclosed.svg: the build went through"
    failures=$((failures + 1))
elif ! grep -q "Error reading SVG $fixtures/unclosed.svg: XML parse error" "$work/unclosed.log"; then
    echo "FAIL unclosed.svg: no message naming the picture"; cat "$work/unclosed.log"
    failures=$((failures + 1))
elif [ -e "$work/unclosed/out/unclosed.bmp" ]; then
    echo "FAIL unclosed.svg: a bitmap was left"
    failures=$((failures + 1))
fi
exit $((failures != 0))
