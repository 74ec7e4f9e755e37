#!/bin/sh
# w16mkdisk as a disk maker runs it: files whose disk names end in '_' compressed
# (and expanded back whole by Debian's msexpand when it is there), others copied,
# the script's folders kept; the installer and Program Manager put beside them;
# an output folder that is the user's, or overlaps the files, refused untouched;
# a disk of the tool's own replaced whole; a refused script leaving the old disk.
# mkdisk_test.sh W16MKDISK WORK-DIR QUILLIX PROGMAN SDL-MODULE|"" MODULE-DIR-FROM-BINDIR MODULE-INSTALLED-DIR
set -eu
tool=$1
work=$2
quillix=$3
progman=$4
module=$5
module_from_bindir=$6
module_installed_dir=$7
rm -rf "$work"
mkdir -p "$work/files"
cd "$work"
umask 022
fail() { echo "FAIL: $*" >&2; exit 1; }
trim() { printf '%s' "$1" | sed 's/^ *//; s/ *$//'; }
# What a folder holds, down to the bytes of each file: a refused run must leave it so.
snapshot() { (cd "$1" && find . -printf '%p %y %l %m\n' | LC_ALL=C sort && find . -type f -exec md5sum {} + | LC_ALL=C sort); }

head -c 200000 /dev/urandom >files/program
chmod 755 files/program
yes "the almanac's documentation, line after line" | head -n 2000 >files/Readme.txt
printf 'copy a:\\PROGRA_ %%1\\program\r\ncopy A:\\README.TXT %%1\\readme.txt\r\ncopy a:\\readme.txt %%2\\again.txt\r\n' >files/SETUP.SCR
cp -r files pristine

"$tool" --from files --out disk --no-programs >/dev/null || fail "a good script was refused"
[ -f disk/SETUP.SCR ] || fail "the script is not on the disk"
[ -f disk/PROGRA_ ] || fail "the compressed program is not on the disk"
head -c 4 disk/PROGRA_ | grep -q SZDD || fail "PROGRA_ is not in the SZDD form"
[ -x disk/PROGRA_ ] || fail "the program lost its permission bits"
cmp -s disk/README.TXT files/Readme.txt || fail "a plain file was not copied as it is"
[ "$(ls disk | wc -l)" -eq 3 ] || fail "the disk holds $(ls disk | tr '\n' ' ')"
[ "$(stat -c %a disk)" = 755 ] || fail "the disk's folder is mode $(stat -c %a disk), not as the umask makes folders"
if command -v msexpand >/dev/null 2>&1; then
  msexpand <disk/PROGRA_ >expanded 2>/dev/null || fail "msexpand could not read our compressed file"
  cmp -s expanded files/program || fail "msexpand did not give the program back"
fi

# A missing source: refused with one clear line, and the old disk stays as it was.
before=$(snapshot disk)
printf 'copy a:\\missing.ex_ %%1\\missing.exe\r\n' >files/SETUP.SCR
if "$tool" --from files --out disk --no-programs 2>err; then fail "a script with a missing source was accepted"; fi
grep -q 'missing.ex_' err || fail "the message does not name the missing file: $(cat err)"
[ "$(snapshot disk)" = "$before" ] || fail "the old disk was touched"
[ -z "$(find . -maxdepth 1 -name 'disk.*')" ] || fail "a half-made disk was left behind: $(ls)"
# A source that is not on the disk.
printf 'copy c:\\windows\\win.ini %%1\\win.ini\r\n' >files/SETUP.SCR
if "$tool" --from files --out disk --no-programs 2>err; then fail "a source off the disk was accepted"; fi
grep -q 'not on the disk' err || fail "unclear message: $(cat err)"

# The installer reads a script as Windows-1252: a UTF-8 script goes on the disk in
# that form, so that "Café" is installed as "Café" and "été.txt" is found; a
# script already in Windows-1252 goes on as it is; a character that Windows-1252
# lacks is refused at its line, leaving the old disk.
mkdir -p "$work/letters/files"
(
  cd "$work/letters"
  printf 'notes\n' >"files/$(printf '\303\251t\303\251').txt"
  printf 'setname Caf\303\251\r\nsetpath \\caf\303\251\r\ncopy a:\\\303\251t\303\251.txt %%1\\x.txt\r\n' >files/SETUP.SCR
  printf 'setname Caf\351\r\nsetpath \\caf\351\r\ncopy a:\\\351t\351.txt %%1\\x.txt\r\n' >ansi.scr
  "$tool" --from files --out disk --no-programs >/dev/null 2>err || fail "a UTF-8 script was refused: $(cat err)"
  cmp -s disk/SETUP.SCR ansi.scr || fail "the UTF-8 script is not on the disk in Windows-1252: $(od -c disk/SETUP.SCR | head -3)"
  [ -f "disk/$(printf '\303\251t\303\251').txt" ] || fail "the accented file is not on the disk: $(ls disk)"
  "$tool" --from files --out disk --no-programs --script ansi.scr >/dev/null 2>err || fail "a Windows-1252 script was refused: $(cat err)"
  cmp -s disk/SETUP.SCR ansi.scr || fail "a Windows-1252 script was changed on its way to the disk"
  before=$(snapshot disk)
  printf 'setname Caf\303\251\r\ngroupcreate Arrows\342\206\222\r\n' >arrow.scr
  if "$tool" --from files --out disk --no-programs --script arrow.scr 2>err; then fail "a script with a character outside Windows-1252 was accepted"; fi
  grep -q 'arrow.scr:2:' err || fail "the message does not name the line: $(cat err)"
  [ "$(wc -l <err)" -eq 1 ] || fail "more than one line: $(cat err)"
  [ "$(snapshot disk)" = "$before" ] || fail "the refused script touched the old disk"
)

cp pristine/SETUP.SCR files/SETUP.SCR

# Output folders that are not the tool's to replace. Each case starts in a
# fresh folder holding files/ (and whatever its preparation makes), from which
# it runs the tool; nothing there may change, and the message says why.
# case | preparation | --from | --out | the message holds
while IFS='|' read -r name prepare from out says; do
  [ -n "$name" ] || continue
  says=$(trim "$says")
  name=$(trim "$name") from=$(trim "$from") out=$(trim "$out")
  case=$work/refused/$(printf '%s' "$name" | tr ' ' '-')
  mkdir -p "$case"
  cp -r pristine "$case/files"
  (cd "$case" && eval "$prepare")
  before=$(snapshot "$case")
  if (cd "$case" && "$tool" --from "$from" --out "$out" --no-programs >/dev/null 2>"$work/err"); then
    fail "$name: --from $from --out $out was accepted"
  fi
  grep -q -- "$says" "$work/err" || fail "$name: the message does not say \"$says\": $(cat "$work/err")"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$name: more than one line: $(cat "$work/err")"
  [ "$(snapshot "$case")" = "$before" ] || fail "$name: the refused run changed what was there"
done <<'EOF'
a folder of the user's  | mkdir mine && echo keep >mine/letter.txt                     | files         | mine              | w16mkdisk did not make
a folder with a sub-folder | mkdir -p mine/inner && echo keep >mine/inner/x           | files         | mine              | w16mkdisk did not make
a mark of someone else's | mkdir mine && echo mine >mine/.w16mkdisk && echo k >mine/k | files         | mine              | w16mkdisk did not make
a file, not a folder    | echo keep >plain                                            | files         | plain             | not a folder
a dangling link         | ln -s nowhere dangling                                      | files         | dangling          | not a folder
out is from             | :                                                           | files         | files             | is the --from folder
out is from, slash      | :                                                           | files         | files/            | is the --from folder
out is from, dot-dot    | mkdir other                                                 | files         | other/../files    | is the --from folder
out is from, linked     | ln -s files linked                                          | files         | linked            | is the --from folder
from is out, linked     | ln -s files linked                                          | linked/       | files             | is the --from folder
out is the parent of from | mkdir parent && mv files parent/                          | parent/files  | parent            | holds the --from folder
out holds from, dot-dot | mkdir parent && mv files parent/                            | parent/files/ | parent/files/..   | holds the --from folder
out is inside from      | :                                                           | files         | files/disk        | lies inside the --from folder
out is inside from, new | :                                                           | files         | files/a/b/disk    | lies inside the --from folder
out is dot              | :                                                           | files         | .                 | holds the --from folder
EOF

# The current directory, even an empty one, is no place to rename a disk into:
# the shell that stands in it would be left in a removed folder.
mkdir -p "$work/empty-here"
if (cd "$work/empty-here" && "$tool" --from ../files --out . --no-programs >/dev/null 2>"$work/err"); then
  fail "--out . in an empty current directory was accepted"
fi
grep -q 'holds the current directory' "$work/err" || fail "unclear message for --out .: $(cat "$work/err")"
[ -z "$(ls -A "$work/empty-here")" ] || fail "--out . left something in the current directory"
if (cd "$work/empty-here" && "$tool" --from ../files --out .. --no-programs >/dev/null 2>"$work/err"); then
  fail "--out .. was accepted"
fi

# Output folders the tool may fill or replace, and what it leaves there.
mkdir -p "$work/made"
cd "$work/made"
cp -r ../pristine files
printf '%s\r\n' 'copy a:\readme.txt %1\readme.txt' >files/only-readme.scr
printf '%s\r\n' 'copy a:\program %1\program' >files/only-program.scr
# An empty folder is taken.
mkdir empty
"$tool" --from files --out empty --no-programs >/dev/null || fail "an empty folder was refused"
[ -f empty/PROGRA_ ] || fail "the disk was not made in the empty folder"
# A disk of its own is replaced whole: nothing of the old disk stays, nothing is left beside it.
"$tool" --from files --script files/only-readme.scr --out disk --no-programs >/dev/null || fail "a first disk was refused"
[ -f disk/readme.txt ] || fail "the first disk is missing its file"
"$tool" --from files --script files/only-program.scr --out disk --no-programs >/dev/null || fail "a disk of its own was not replaced"
[ -f disk/program ] || fail "the new disk is missing its file"
[ ! -e disk/readme.txt ] || fail "a file of the old disk stayed on the new one"
[ "$(ls -A | LC_ALL=C sort | tr '\n' ' ')" = "disk empty files " ] || fail "left beside the disk: $(ls -A)"
# Through a trailing slash and through a link to it: the link stays a link, the disk behind it is made anew.
"$tool" --from files --script files/only-readme.scr --out disk/ --no-programs >/dev/null || fail "disk/ was refused"
[ -f disk/readme.txt ] && [ ! -e disk/program ] || fail "disk/ was not replaced whole"
ln -s disk disk-link
"$tool" --from files --script files/only-program.scr --out disk-link --no-programs >/dev/null || fail "a link to a disk was refused"
[ -L disk-link ] || fail "the link to the disk was replaced by a folder"
[ -f disk/program ] && [ ! -e disk/readme.txt ] || fail "the disk behind the link was not replaced whole"
# A folder whose parents are missing is made with them.
"$tool" --from files --out deeper/still/disk --no-programs >/dev/null || fail "a disk in new folders was refused"
[ -f deeper/still/disk/PROGRA_ ] || fail "the disk in new folders was not made"
# When the disk cannot be made beside its place, the old disk stays whole.
if [ "$(id -u)" -ne 0 ]; then
  mkdir -p locked && "$tool" --from files --out locked/disk --no-programs >/dev/null || fail "a disk in locked/ was refused"
  before=$(snapshot locked)
  chmod a-w locked
  if "$tool" --from files --script files/only-readme.scr --out locked/disk --no-programs 2>err; then
    chmod u+w locked
    fail "a disk that cannot be made was reported made"
  fi
  chmod u+w locked
  [ "$(snapshot locked)" = "$before" ] || fail "a failed replacement touched the old disk"
fi

# The script's folders are kept on the disk, looked up in DIR without regard to
# case, and the disk's names are the host's UTF-8 spelling of the script's
# Windows-1252 ones, as the installer's file layer looks them up.
# copied source (a printf format: \\ is "\", \351 is é) | a file the disk holds | the file of DIR it is (z: compressed)
mkdir -p "$work/folders"
cd "$work/folders"
mkdir -p files/sub/deep files/Docs
echo "in the sub-folder" >files/sub/file.txt
echo "at the root" >files/file.txt
head -c 5000 /dev/urandom >files/sub/deep/data.bin
echo "documentation" >files/Docs/Guide.txt
echo "café" >"files/café.txt"
echo "cliché" >"files/cliché"
: >files/SETUP.SCR
: >expected
while IFS='|' read -r line holds is; do
  line=$(trim "$line")
  [ -n "$line" ] || continue
  printf "copy $line %%1\\\\x\r\n" >>files/SETUP.SCR
  printf '%s|%s\n' "$(trim "$holds")" "$(trim "$is")" >>expected
done <<'EOF'
a:\\sub\\file.txt           | sub/file.txt          | sub/file.txt
a:\\Sub\\Deep\\data.bi_     | sub/Deep/data.bi_     | z:sub/deep/data.bin
a:/sub/deep/../file.txt     | sub/file.txt          | sub/file.txt
a:\\docs\\guide.txt         | docs/guide.txt        | Docs/Guide.txt
b:\\caf\351.txt             | café.txt              | café.txt
a:\\clich_                 | clich_                | z:cliché
a:\\file.txt                | file.txt              | file.txt
EOF
"$tool" --from files --out disk --no-programs >/dev/null 2>err || fail "a script with folders was refused: $(cat err)"
while IFS='|' read -r holds is; do
  case $is in
  z:*)
    head -c 4 "disk/$holds" | grep -q SZDD || fail "disk/$holds is not compressed"
    if command -v msexpand >/dev/null 2>&1; then
      msexpand <"disk/$holds" >expanded 2>/dev/null && cmp -s expanded "files/${is#z:}" ||
        fail "disk/$holds is not files/${is#z:}"
    fi
    ;;
  *) cmp -s "disk/$holds" "files/$is" || fail "disk/$holds is not files/$is" ;;
  esac
done <expected
# The SZDD header keeps the missing last character in Windows-1252: é is 0xe9.
[ "$(od -An -tx1 -j9 -N1 disk/clich_ | tr -d ' ')" = e9 ] || fail "clich_ does not keep its missing é"
expect_tree=$(printf '%s\n' . ./SETUP.SCR ./café.txt ./clich_ ./docs ./docs/guide.txt ./file.txt ./sub ./sub/Deep ./sub/Deep/data.bi_ ./sub/file.txt)
[ "$(cd disk && find . ! -name .w16mkdisk | LC_ALL=C sort)" = "$(printf '%s\n' "$expect_tree" | LC_ALL=C sort)" ] ||
  fail "the disk holds $(cd disk && find . | tr '\n' ' ')"

# Sources that name no file of DIR the disk could hold, after one that does.
# copied source (a printf format) | the message holds
echo "a file" >files/x
mkdir files/X && echo "a file in a folder" >files/X/y
while IFS='|' read -r line says; do
  line=$(trim "$line") says=$(trim "$says")
  [ -n "$line" ] || continue
  rm -rf disk
  printf "copy a:\\\\file.txt %%1\\\\a\r\ncopy $line %%1\\\\b\r\n" >files/SETUP.SCR
  if "$tool" --from files --out disk --no-programs 2>err; then fail "\"$line\" was accepted"; fi
  grep -q -- "$says" err || fail "\"$line\": the message does not say \"$says\": $(cat err)"
  [ ! -e disk ] || fail "\"$line\" left a disk"
done <<'EOF'
a:\\..\\file.txt                | above the disk's root
a:\\sub\\..\\..\\file.txt         | above the disk's root
a:\\sub\\                       | names no file
a:\\sub\\.                      | names no file
a:\\sub                         | holds no such file
a:\\nowhere\\file.txt           | holds no folder
a:\\.w16mkdisk                  | w16mkdisk's own
EOF
printf 'copy a:\\x %%1\\x\r\ncopy a:\\X\\y %%1\\y\r\n' >files/SETUP.SCR
if "$tool" --from files --out disk --no-programs 2>err; then fail "a name both a file and a folder was accepted"; fi
grep -q 'as a file and as a folder' err || fail "unclear message for a:\\x and a:\\X\\y: $(cat err)"
rm -r files/x files/X

# The installer and Program Manager go on the disk, with the SDL module where
# one is found as the programs find it: from the build tree, from an installed
# layout (a bin folder, the module in its library folder), and beside the tool.
mkdir -p "$work/programs"
cd "$work/programs"
cp -r ../pristine files
# The programs take a module from a shared folder only when no one else may change it.
guarded() { [ -f "$1" ] && [ -z "$(find "$1" "$(dirname "$1")" -maxdepth 0 -perm /022)" ]; }
installed_module=
if guarded "$module_installed_dir/libw16_sdl.so"; then installed_module=$module_installed_dir/libw16_sdl.so; fi
build_module=${installed_module:-$module}
if [ -n "$build_module" ] && ! guarded "$build_module"; then build_module=; fi
"$tool" --from files --out disk >/dev/null 2>err || fail "a disk with the build's programs was refused: $(cat err)"
cmp -s disk/quillix "$quillix" || fail "the build's quillix is not on the disk"
cmp -s disk/progman "$progman" || fail "the build's progman is not on the disk"
[ -x disk/quillix ] && [ -x disk/progman ] || fail "the programs on the disk cannot be run"
if [ -n "$build_module" ]; then
  cmp -s disk/libw16_sdl.so "$build_module" || fail "the SDL module $build_module is not on the disk"
fi
"$tool" --from files --out disk --no-programs >/dev/null || fail "--no-programs was refused"
[ ! -e disk/quillix ] && [ ! -e disk/progman ] && [ ! -e disk/libw16_sdl.so ] || fail "--no-programs left programs: $(ls disk)"

# layout | the programs beside the tool | its module, from the tool's folder | the disk holds, or the refusal says
while IFS='|' read -r layout programs module_at holds; do
  layout=$(trim "$layout") programs=$(trim "$programs") module_at=$(trim "$module_at") holds=$(trim "$holds")
  [ -n "$layout" ] || continue
  bin=$work/programs/$layout/bin
  mkdir -p "$bin"
  cp "$tool" "$bin/w16mkdisk"
  for program in $programs; do printf '#!/bin/sh\necho %s\n' "$program" >"$bin/$program" && chmod 755 "$bin/$program"; done
  if [ "$module_at" != - ]; then
    mkdir -p "$(dirname "$bin/$module_at")" && echo module >"$bin/$module_at"
  fi
  rm -rf disk
  case $holds in
  refused:*)
    if "$bin/w16mkdisk" --from files --out disk >/dev/null 2>err; then fail "$layout: a disk without its programs was made"; fi
    grep -q -- "--no-programs" err && grep -q -- "${holds#refused: }" err || fail "$layout: unclear message: $(cat err)"
    [ ! -e disk ] || fail "$layout: a refused disk was left"
    "$bin/w16mkdisk" --from files --out disk --no-programs >/dev/null || fail "$layout: --no-programs was refused"
    continue
    ;;
  esac
  # An installed module on this machine is where a module-less layout's programs would find theirs.
  if [ -n "$installed_module" ] && [ "$module_at" = - ]; then holds="$holds libw16_sdl.so"; fi
  "$bin/w16mkdisk" --from files --out disk >/dev/null 2>err || fail "$layout: refused: $(cat err)"
  # shellcheck disable=SC2086 # the names of the table's column, one word each
  [ "$(cd disk && find . -maxdepth 1 -type f ! -name PROGRA_ ! -name README.TXT ! -name SETUP.SCR ! -name .w16mkdisk |
    sed 's|^\./||' | LC_ALL=C sort)" = "$(printf '%s\n' $holds | LC_ALL=C sort)" ] ||
    fail "$layout: the disk holds $(ls disk | tr '\n' ' ')"
  for program in quillix progman; do
    cmp -s "disk/$program" "$bin/$program" || fail "$layout: disk/$program is not the one beside the tool"
  done
  if [ "$module_at" != - ]; then
    cmp -s disk/libw16_sdl.so "$bin/$module_at" || fail "$layout: the module on the disk is not $module_at"
  fi
done <<EOF
installed   | quillix progman | $module_from_bindir/libw16_sdl.so | quillix progman libw16_sdl.so
beside      | quillix progman | libw16_sdl.so                     | quillix progman libw16_sdl.so
no module   | quillix progman | -                                 | quillix progman
no programs |                 | -                                 | refused: cannot find quillix
no progman  | quillix         | -                                 | refused: cannot find progman
EOF

# A script that copies a file by a program's name would have it replaced by the program.
printf 'copy a:\\quillix %%1\\quillix\r\n' >files/SETUP.SCR
echo "the product's own" >files/quillix
if "$tool" --from files --out disk 2>err; then fail "a script copying its own quillix was accepted"; fi
grep -q -- "--no-programs" err || fail "unclear message for a copied quillix: $(cat err)"
"$tool" --from files --out disk --no-programs >/dev/null || fail "its own quillix with --no-programs was refused"
cmp -s disk/quillix files/quillix || fail "the script's own quillix is not on the disk"
echo "w16mkdisk: all cases hold"
