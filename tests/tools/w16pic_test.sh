#!/bin/sh
# w16pic refuses a malformed picture with a message that names it and what is wrong,
# and writes no bitmap; a good picture becomes a bitmap file.
#   w16pic_test.sh W16PIC FIXTURE_DIR WORK_DIR
set -u
w16pic=$1 fixtures=$2 work=$3
mkdir -p "$work"
failures=0

# picture | what w16pic must say after its name
while IFS='|' read -r name message; do
    rm -f "$work/out.bmp"
    "$w16pic" "$fixtures/$name" "$work/out.bmp" 2>"$work/stderr"
    status=$?
    said=$(cat "$work/stderr")
    if [ $status -ne 1 ]; then
        echo "FAIL $name: exit status $status, not 1 ($said)"
        failures=$((failures + 1))
    elif [ "$said" != "w16pic: $fixtures/$name$message" ]; then
        echo "FAIL $name: said \"$said\", not \"w16pic: $fixtures/$name$message\""
        failures=$((failures + 1))
    elif [ -e "$work/out.bmp" ]; then
        echo "FAIL $name: a bitmap was written"
        failures=$((failures + 1))
    fi
done <<'CASES'
missing.png| cannot be read
not-a-png.png| is not a PNG file
chunk-past-end.png|: a chunk runs past the end of the file
no-header.png|: no header chunk (IHDR) before the picture data
sixteen-bit.png|: only 8-bit, non-interlaced pictures are taken
short-data.png|: the picture data do not inflate to its size
unknown-filter.png|: row 0 has an unknown filter 7
CASES

rm -f "$work/out.bmp"
if ! "$w16pic" "$fixtures/good.png" "$work/out.bmp" || [ "$(head -c 2 "$work/out.bmp")" != BM ]; then
    echo "FAIL good.png: no bitmap"
    failures=$((failures + 1))
fi
exit $((failures != 0))
