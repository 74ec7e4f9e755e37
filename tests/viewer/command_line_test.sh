#!/bin/sh
# The viewer's command line as a user gives it, in the host's UTF-8: a copy that
# plays at start finds the media file of a non-ASCII name (no error box over its
# picture), and a name Windows-1252 cannot carry is refused in one line before
# any window opens.
# command_line_test.sh PATH-TO-volmirex PATH-TO-w16mkview WORK-DIR
set -eu
viewer=$1
tool=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

ffmpeg -loglevel error -f lavfi -i color=c=red:size=200x200 -frames:v 1 red.png
"$tool" --viewer "$viewer" --out playme --play-at-start red.png || fail "the copy was not prepared"
ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=2 -ac 1 -ar 22050 "chime été.wav"

# The screen's middle a second in: the red picture, or the grey box that says
# the media file was not found, which is centred on the screen as the picture is.
middle() {
  rm -f shot.png
  W16_BACKEND=headless W16_AUDIO=none W16_SCREENSHOT=shot.png W16_SCREENSHOT_AFTER=1 timeout 2 ./playme "$1" \
    2>viewer.err || true
  [ -f shot.png ] || fail "no screenshot for \"$1\": $(cat viewer.err)"
  ffmpeg -loglevel error -i shot.png -vf crop=1:1:512:384 -f rawvideo -pix_fmt rgb24 - | od -An -tx1 | tr -d ' \n'
}
[ "$(middle missing.wav)" = c0c0c0 ] || fail "a missing media file shows no box"
[ "$(middle "chime été.wav")" = fd0000 ] || fail "\"chime été.wav\" was not found: $(middle "chime été.wav")"

if ./playme "Ωmega.wav" 2>err >/dev/null; then fail "a name outside Windows-1252 was taken"; fi
[ "$(wc -l <err)" -eq 1 ] || fail "not one line: $(cat err)"
grep -q 'Ωmega.wav.*Windows-1252' err || fail "the line does not name the argument: $(cat err)"
echo "volmirex: the command line holds"
