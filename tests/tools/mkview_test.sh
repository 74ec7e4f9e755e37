#!/bin/sh
# w16mkview as a user runs it: a copy prepared from each kind of picture, still
# a program that runs; each bad input refused with one line naming what is
# wrong, the earlier copy in the target's place untouched and no temporary file
# left beside it; a sequence made whole or not at all.
# mkview_test.sh PATH-TO-w16mkview PATH-TO-volmirex WORK-DIR
set -eu
tool=$1
work=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

cp "$2" viewer
for kind in png jpg gif bmp; do
  ffmpeg -loglevel error -f lavfi -i testsrc=size=64x48 -frames:v 1 "picture.$kind" || fail "ffmpeg made no $kind"
  "$tool" --viewer viewer --out "copy-$kind" --bits 8 --title "From $kind" "picture.$kind" \
    || fail "the $kind picture was refused"
  [ -x "copy-$kind" ] || fail "the copy from $kind is not executable"
  "./copy-$kind" --version >/dev/null || fail "the copy from $kind no longer runs"
  tail -c 8 "copy-$kind" | grep -q W16RSEND || fail "the copy from $kind has no resource block at its end"
done
ffmpeg -loglevel error -f lavfi -i color=c=red:size=32768x2 -frames:v 1 wide.png
printf 'not a picture\n' >text.png
long() { head -c "$1" /dev/zero | tr '\0' x; }

# A prepared copy as the viewer: its old block is replaced, not stacked.
"$tool" --viewer copy-png --out again --bits 8 --title "From png" picture.png || fail "a prepared copy was refused as the viewer"
cmp -s again copy-png || fail "preparing a prepared copy again stacked a second block"

cp copy-png target
check_refused() {
  expected=$1
  shift
  if "$tool" "$@" 2>err >/dev/null; then fail "accepted: $*"; fi
  [ "$(wc -l <err)" -eq 1 ] || fail "not one line for $*: $(cat err)"
  grep -q -- "$expected" err || fail "the message for $* does not say \"$expected\": $(cat err)"
  cmp -s target copy-png || fail "the target was touched by: $*"
  [ -z "$(ls -A | grep '^\.')" ] || fail "a temporary file was left by: $*"
}
check_refused "no such file" --viewer viewer --out target missing.png
check_refused "not a picture file" --viewer viewer --out target text.png
check_refused "32767" --viewer viewer --out target wide.png
check_refused "at most 64" --viewer viewer --out target --title "$(long 65)" picture.png
check_refused "at most 299" --viewer viewer --out target --about "$(long 300)" picture.png
check_refused "at most 143" --viewer viewer --out target --media "$(long 144)" picture.png
check_refused "at most 143" --viewer viewer --out target --next "$(long 144)" picture.png
check_refused "0 to 255" --viewer viewer --out target --background 256 picture.png

# Killed while it writes the copy (here by the file-size limit's signal, which
# no program may catch by default): no copy, and nothing of it beside the target.
if (ulimit -f 64; exec "$tool" --viewer viewer --out target --bits 8 picture.png) 2>/dev/null; then
  fail "the copy was written in spite of the size limit"
fi
cmp -s target copy-png || fail "the killed run touched the target"
[ -z "$(ls -A | grep '^\.')" ] || fail "the killed run left its temporary: $(ls -A | grep '^\.')"
check_refused "1, 4, 8 or 24" --viewer viewer --out target --bits 3 picture.png
check_refused "0 to 65535" --viewer viewer --out target --delay 70000 picture.png
check_refused "unknown option" --viewer viewer --out target --colour picture.png
check_refused "Windows-1252" --viewer viewer --out target --title "Ω" picture.png
check_refused "wants a value" --viewer viewer --out target picture.png --title
check_refused "no such file" --viewer missing --out target picture.png
check_refused "Windows-1252" --viewer viewer --out target --media "Ωmega.wav" picture.png
check_refused "Windows-1252" --viewer viewer --out target --next "Ωmega" picture.png
check_refused "wants --close-after-delay" --viewer viewer --out target --delay 5 picture.png
check_refused "WIDTHxHEIGHT" --viewer viewer --out target --fit 640 picture.png
check_refused "WIDTHxHEIGHT" --viewer viewer --out target --fit 0x480 picture.png
check_refused "WIDTHxHEIGHT" --viewer viewer --out target --fit 640x480x2 picture.png
check_refused "take one" --viewer viewer --out target --fit 640x480 --fit-screen picture.png
check_refused "#RRGGBB or a name" --viewer viewer --out target --background '#12345' picture.png
check_refused "#RRGGBB or a name" --viewer viewer --out target --background '#12345G' picture.png
check_refused "#RRGGBB or a name" --viewer viewer --out target --background chartreuse-ish picture.png
mkdir -p empty-folder
check_refused "holds no picture" --viewer viewer --sequence-from empty-folder --out-dir from
check_refused "matches no file" --viewer viewer --sequence-from 'nothing-*.png' --out-dir from
check_refused "take one" --viewer viewer --sequence-from . --sequence list --out-dir from
check_refused "not with --sequence-from" --viewer viewer --sequence-from . --media x.wav --out-dir from
check_refused "wants --out-dir" --viewer viewer --sequence-from . --out target
check_refused "text.png: not a picture" --viewer viewer --sequence-from '*.png' --out-dir from
[ ! -e from ] || fail "a refused --sequence-from left from/"
# A photograph's kinds of file: run-length BMP, a camera's sideways JPEG, a folder of them fitted.
convert picture.png -colors 200 -compress RLE BMP3:rle.bmp
"$tool" --viewer viewer --out copy-rle --bits 8 rle.bmp || fail "the run-length BMP was refused"
mkdir -p photos
ffmpeg -loglevel error -f lavfi -i testsrc2=size=1280x720 -frames:v 1 photos/b.jpg
cp rle.bmp photos/a.bmp
"$tool" --viewer viewer --sequence-from photos --out-dir holiday --fit 320x240 --close-after-delay --delay 3 \
  --background '#102030' >/dev/null || fail "--sequence-from was refused"
[ -x holiday/01-a ] && [ -x holiday/02-b ] || fail "--sequence-from made $(ls holiday)"
# Only the viewer, or a copy of it: any other file would carry the picture and never show it.
printf '#!/bin/sh\n' >script
cp /usr/bin/true other-program 2>/dev/null || cp /bin/true other-program
check_refused "not an ELF program" --viewer /etc/passwd --out target picture.png
check_refused "not an ELF program" --viewer script --out target picture.png
check_refused "without the picture viewer's mark" --viewer other-program --out target picture.png
# A sequence that names its copies by absolute paths, and one that loops.
printf 'picture.png\npicture.gif\n' >list
"$tool" --viewer viewer --sequence list --out-dir absolute --absolute-paths >/dev/null || fail "--absolute-paths was refused"
grep -aq "$PWD/absolute/02-picture" absolute/01-picture || fail "the first copy does not name the second by its absolute path"
"$tool" --viewer viewer --sequence list --out-dir loop --next 01-picture >/dev/null || fail "a loop was refused"
grep -aq "01-picture" loop/02-picture || fail "the last copy does not name the first"

# Sequence lists: a bad line refused with the list's name and the line's number,
# and nothing of the sequence made: no DIR, no staging folder beside it, or
# an earlier sequence in DIR as it was.
printf 'sound\n' >tune
seq_refused() {
  expected=$1
  printf '%s\n' "$2" >list
  for dir in sequence before; do
    rm -rf sequence
    tar -cf before.tar before
    if "$tool" --viewer viewer --sequence list --out-dir "$dir" 2>err >/dev/null; then fail "accepted the list: $2"; fi
    [ "$(wc -l <err)" -eq 1 ] || fail "not one line for the list \"$2\": $(cat err)"
    grep -q -- "$expected" err || fail "the message for the list \"$2\" does not say \"$expected\": $(cat err)"
    [ ! -e sequence ] || fail "the list \"$2\" left sequence/ with $(ls -A sequence)"
    tar -cf after.tar before
    cmp -s before.tar after.tar || fail "the list \"$2\" changed the sequence already in before/"
    [ -z "$(ls -A | grep '^\.')" ] || fail "the list \"$2\" left $(ls -A | grep '^\.')"
  done
}
printf 'picture.png\npicture.gif\n' >list-good
"$tool" --viewer viewer --sequence list-good --out-dir before >/dev/null || fail "the good list was refused"
mkdir plain
[ "$(stat -c %a before)" = "$(stat -c %a plain)" ] || fail "the new DIR has the mode $(stat -c %a before)"
seq_refused "list:1: .*no extension" "picture.png tune"
seq_refused "list:1: .*not a setting of one copy" "picture.png --next other"
seq_refused "list:1: .*not a setting of one copy" "picture.png --out x"
seq_refused "list:1: a quote" "\"picture.png"
seq_refused "list:1: cannot read the media" "picture.png missing.wav"
# Lines found wanting only once the copies before them are made.
seq_refused "list:3: .*missing.png: no such file" "$(printf 'picture.png\n# the second\nmissing.png\npicture.gif')"
seq_refused "list:4: .*text.png: .*not a picture" "$(printf 'picture.png\n\npicture.gif\ntext.png')"
seq_refused "list:2: .*at most 64" "$(printf 'picture.png\npicture.gif --title %s' "$(long 65)")"

# A target in a folder that cannot be written leaves nothing behind.
mkdir locked && chmod 500 locked
if [ "$(id -u)" -ne 0 ]; then
  if "$tool" --viewer viewer --out locked/copy picture.png 2>err; then fail "a copy was written into a locked folder"; fi
  [ -z "$(ls -A locked)" ] || fail "the locked folder holds $(ls -A locked)"
fi
echo "w16mkview: all cases hold"
