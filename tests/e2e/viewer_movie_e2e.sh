#!/usr/bin/env bash
# The abort question over a playing movie: a prepared copy plays its movie at
# the start, in a window of its own over the middle of the picture; a left
# click with the right button held, on the part of the picture the movie leaves
# free, asks the question, centred on the screen over the movie, and it stays
# there while the movie goes on. Enter answers Yes and nothing further starts.
# The movie has sound: on a machine without a sound device it plays without.
# viewer_movie_e2e.sh PATH-TO-volmirex PATH-TO-w16mkview
source "$(dirname "$0")/e2e_lib.sh"
E2E_NAME=viewer-movie-question
viewer=$1
tool=$2
cd "$E2E_WORK"
mkdir in
ffmpeg -loglevel error -f lavfi -i "color=c=green:size=480x360" -frames:v 1 in/still.png
ffmpeg -loglevel error -f lavfi -i "color=c=red:size=320x240:rate=10:duration=20" \
  -f lavfi -i "sine=frequency=440:sample_rate=22050:duration=20" \
  -c:v mjpeg -q:v 3 -pix_fmt yuvj420p -c:a pcm_s16le -shortest in/film.avi
printf 'still.png film.avi --title Still\n' >in/list
"$tool" --viewer "$viewer" --sequence in/list --out-dir out --close-after-delay --delay 60 --play-at-start \
  --next ./finish >/dev/null || e2e_fail "the copy was not prepared"
printf '#!/bin/sh\necho finished >>finished.log\n' >out/finish
chmod 755 out/finish

# A pixel of the movie: red, give or take what MJPEG makes of it.
red() {
  local hex=$1
  [ $((16#${hex:0:2})) -gt 200 ] && [ $((16#${hex:2:2})) -lt 60 ] && [ $((16#${hex:4:2})) -lt 60 ]
}

# Waits for a window and sets WIN_X, WIN_Y, WIN_W, WIN_H, as e2e_find_window
# does, but leaves the focus alone: focusing a window activates it, which
# brings it to the top, and the order of the windows is what is looked at here.
find_unfocused() {
  local id=
  for _ in $(seq 100); do
    id=$(xdotool search --name "^$1\$" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && break
    e2e_still_running "waiting for \"$1\""
    sleep 0.1
  done
  [ -n "$id" ] || e2e_fail "no window \"$1\" within 10 seconds"
  eval "$(xdotool getwindowgeometry --shell "$id" | sed -n 's/^\(X\|Y\|WIDTH\|HEIGHT\)=/WIN_\1=/p')"
  WIN_W=$WIN_WIDTH
  WIN_H=$WIN_HEIGHT
}

e2e_start_screen
cd out
e2e_start_program ./01-still
find_unfocused 01-still.avi
find_unfocused Still
# The movie comes up over the picture once it plays.
for _ in $(seq 50); do
  shot=$(e2e_shot movie)
  red "$(e2e_pixel "$shot" 512 384)" && break
  sleep 0.1
done
red "$(e2e_pixel "$shot" 512 384)" || e2e_fail "the movie is not over the picture: $(e2e_pixel "$shot" 512 384) at the middle"
# Low on the picture's left, where the movie does not reach.
xdotool mousemove $((WIN_X + 20)) $((WIN_Y + WIN_H - 20)) mousedown 3
xdotool click 1
e2e_find_window Message
xdotool mouseup 3
# Inside the box, beside its text: its grey, not the movie, however long the movie plays on.
x=$((WIN_X + 12))
y=$((WIN_Y + WIN_H / 2))
for n in 1 2 3 4 5; do
  shot=$(e2e_shot "question-$n")
  got=$(e2e_pixel "$shot" "$x" "$y" | tr A-F a-f)
  [ "$got" = c0c0c0 ] || e2e_fail "the question is not on top after $n looks: ($x,$y) is $got"
  sleep 0.3
done
e2e_still_running "the movie plays on"
xdotool key Return
e2e_expect_exit 0
[ ! -e finished.log ] || e2e_fail "the next program ran after Yes"
echo "viewer: the question stayed over the playing movie"
