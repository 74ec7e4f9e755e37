#!/bin/sh
# w16mkdisk as a disk maker runs it: files whose disk names end in '_' compressed
# (and expanded back whole by Debian's msexpand when it is there), others copied;
# a script whose copy sources are missing refused with no disk left half-made.
# mkdisk_test.sh PATH-TO-w16mkdisk WORK-DIR
set -eu
tool=$1
work=$2
rm -rf "$work"
mkdir -p "$work/files"
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

head -c 200000 /dev/urandom >files/program
chmod 755 files/program
yes "the almanac's documentation, line after line" | head -n 2000 >files/Readme.txt
printf 'copy a:\\PROGRA_ %%1\\program\r\ncopy A:\\README.TXT %%1\\readme.txt\r\ncopy a:\\readme.txt %%2\\again.txt\r\n' >files/SETUP.SCR

"$tool" --from files --out disk >/dev/null || fail "a good script was refused"
[ -f disk/SETUP.SCR ] || fail "the script is not on the disk"
[ -f disk/PROGRA_ ] || fail "the compressed program is not on the disk"
head -c 4 disk/PROGRA_ | grep -q SZDD || fail "PROGRA_ is not in the SZDD form"
[ -x disk/PROGRA_ ] || fail "the program lost its permission bits"
cmp -s disk/README.TXT files/Readme.txt || fail "a plain file was not copied as it is"
[ "$(ls disk | wc -l)" -eq 3 ] || fail "the disk holds $(ls disk | tr '\n' ' ')"
if command -v msexpand >/dev/null 2>&1; then
  msexpand <disk/PROGRA_ >expanded 2>/dev/null || fail "msexpand could not read our compressed file"
  cmp -s expanded files/program || fail "msexpand did not give the program back"
fi

# A missing source: refused with one clear line, and the old disk stays as it was.
printf 'copy a:\\missing.ex_ %%1\\missing.exe\r\n' >files/SETUP.SCR
if "$tool" --from files --out disk 2>err; then fail "a script with a missing source was accepted"; fi
grep -q 'missing.ex_' err || fail "the message does not name the missing file: $(cat err)"
[ -f disk/PROGRA_ ] || fail "the old disk was touched"
[ ! -e disk.new ] || fail "a half-made disk was left behind"
# A source that is not on the disk.
printf 'copy c:\\windows\\win.ini %%1\\win.ini\r\n' >files/SETUP.SCR
if "$tool" --from files --out disk 2>err; then fail "a source off the disk was accepted"; fi
grep -q 'not on the disk' err || fail "unclear message: $(cat err)"
echo "w16mkdisk: all cases hold"
