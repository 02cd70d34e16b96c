#!/usr/bin/env bash
# strip end to end: ELF files against mips-linux-gnu-strip -s -R .mdebug
# (section bytes, loadable image, running programs), refusals that leave
# the file untouched, permission bits, and COFF truncation in both orders.
#
# usage: strip.sh STRIP FIXTURE_DIR MKCOFF
set -u
S=$1
FX=$2
MKCOFF=$3
. "$MIPS_SRC_DIR/objtools/pellow/tests/lib.sh"
RE=mips-linux-gnu-readelf

# Every section's bytes by name, in hex, from readelf -x (NOBITS aside).
# GNU strip rebuilds the section-name table, this one keeps it: .shstrtab is
# compared by the names readelf reads through it instead.
sections() {  # FILE
  for s in $($RE -SW "$1" | grep '^  \[' | sed -E 's/^  \[ *[0-9]+\] *//' | awk '$2 != "NOBITS" && $2 != "NULL" && $1 != ".shstrtab" {print $1}'); do
    echo "== $s"; $RE -x "$s" "$1" 2> /dev/null | awk '/^  0x/ {print $2, $3, $4, $5}'
  done
}
# A section that objcopy --add-section places between .mdebug and .symtab.
printf 'added section bytes\n' > extra.bin
mips-linux-gnu-objcopy --add-section .extra=extra.bin "$FX/static_exe" added_exe
for f in static_exe static_le_exe dyn_exe libx.so added_exe; do
  if [ -f "$FX/$f" ]; then src="$FX/$f"; else src=$f; fi
  cp "$src" "s_$f"; cp "$src" "g_$f"
  mips-linux-gnu-strip -s -R .mdebug "g_$f"
  "$S" "s_$f" > out 2> err; st=$?
  [ $st = 0 ] && [ ! -s err ] && [ ! -s out ] && pass || fail "strip $f: status $st $(cat err)"
  $RE -SW "s_$f" | grep -E ' \.(symtab|strtab|mdebug) ' && fail "$f keeps a stripped section" || pass
  sections "s_$f" > got; sections "g_$f" > want
  $RE -SW "s_$f" | grep '^  \[' | sed -E 's/^  \[ *[0-9]+\] *//' | awk '{print $1, $2}' >> got
  $RE -SW "g_$f" | grep '^  \[' | sed -E 's/^  \[ *[0-9]+\] *//' | awk '{print $1, $2}' >> want
  same "$f section bytes against mips-linux-gnu-strip" want got
  w=$($RE -a "s_$f" 2>&1 >/dev/null; mips-linux-gnu-objdump -x -d "s_$f" 2>&1 >/dev/null)
  [ -z "$w" ] && pass || fail "$f: tools warn: $w"
  mips-linux-gnu-objcopy -O binary "$src" before.bin; mips-linux-gnu-objcopy -O binary "s_$f" after.bin
  cmp -s before.bin after.bin && pass || fail "$f: loadable image changed"
done
for p in static_exe:qemu-mips static_le_exe:qemu-mipsel; do
  f=${p%%:*}; q=${p#*:}
  $q "$FX/$f" > want; echo $? >> want; $q "./s_$f" > got; echo $? >> got
  same "$f runs as before" want got
done
# The dynamic program with the stripped library beside it.
mkdir -p lib; cp s_libx.so lib/libx.so
qemu-mips -L /usr/mips-linux-gnu -E LD_LIBRARY_PATH="$FX" "$FX/dyn_exe" > want 2>&1; echo $? >> want
qemu-mips -L /usr/mips-linux-gnu -E LD_LIBRARY_PATH="$PWD/lib" ./s_dyn_exe > got 2>&1; echo $? >> got
same "dyn_exe runs as before against the stripped libx.so" want got

# Permission bits survive the creation mask; unknown flags warn and strip.
cp "$FX/static_exe" a.out; chmod 0751 a.out
(umask 077; "$S" -x a.out 2> err); st=$?
[ "$(stat -c %a a.out)" = 751 ] && pass || fail "mode 0751 under umask 077: $(stat -c %a a.out)"
[ $st = 0 ] && [ "$(cat err)" = "$S: Info: unknown flag (x) ignored" ] && ! $RE -S a.out | grep -q symtab && pass || fail "-x: $st $(cat err)"
ls ___strip* > /dev/null 2>&1 && fail "a temporary is left" || pass

# A file without the three sections is untouched and silent; a second run.
cp s_static_exe again; cp again again.ref
"$S" again > out 2> err; st=$?
[ $st = 0 ] && [ ! -s out ] && [ ! -s err ] && cmp -s again again.ref && pass || fail "nothing to strip"

# Refusals leave the file untouched with status 1: relocations that name
# .symtab, and a segment over .mdebug.
cp "$FX/fx1.o" r.o
"$S" r.o 2> err; st=$?
[ $st = 1 ] && cmp -s r.o "$FX/fx1.o" && [ -s err ] && pass || fail "fx1.o refused: $st"
cp "$FX/static_exe" seg; read -r _ moff _ < <(sect seg .mdebug)
phoff=$(be32 seg 28)
# The first program header's file size reaches into .mdebug.
sz=$(( 0x$moff + 8 ))
printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $((sz >> 24 & 255)) $((sz >> 16 & 255)) $((sz >> 8 & 255)) $((sz & 255)))" |
  dd of=seg bs=1 seek=$((phoff + 16)) conv=notrunc status=none
cp seg seg.ref
"$S" seg 2> err; st=$?
[ $st = 1 ] && cmp -s seg seg.ref && pass || fail "segment over .mdebug refused: $st"
# A failed write leaves the file and no temporary.
cp "$FX/static_exe" big; cp big big.ref
(trap '' XFSZ; ulimit -f 1; "$S" big 2> err); st=$?
[ $st = 1 ] && cmp -s big big.ref && ! ls ___strip* > /dev/null 2>&1 && pass || fail "failed write: $st $(cat err)"
# Several files: failures do not stop the next.
cp "$FX/static_exe" m1; cp "$FX/fx1.o" m2
"$S" m2 nosuch m1 2> err; st=$?
[ $st = 1 ] && ! $RE -S m1 | grep -q symtab && pass || fail "goes on after failures"

# COFF: truncated at the symbolic header, pointer and count 0 in the
# file's own order, the rest of the header unchanged; then "already stripped".
coff_check() {  # FILE ORDER(be|le)
  local f=$1 o=$2 r32=be32 r16=be16
  [ $o = le ] && r32=le32 r16=le16
  cp "$f" c.o; cp "$f" c.ref
  local symptr; symptr=$($r32 c.o 8)
  "$S" c.o 2> err; st=$?
  [ $st = 0 ] && [ "$(stat -c %s c.o)" = "$symptr" ] && [ "$($r32 c.o 8)" = 0 ] && [ "$($r32 c.o 12)" = 0 ] &&
    cmp -s <(head -c 8 c.o) <(head -c 8 c.ref) && cmp -s <(head -c 20 c.o | tail -c 4) <(head -c 20 c.ref | tail -c 4) &&
    cmp -s <(tail -c +21 c.o) <(head -c "$symptr" c.ref | tail -c +21) && pass || fail "COFF $f ($o): $st $(cat err)"
  "$S" c.o 2> err; st=$?
  [ $st = 0 ] && [ "$(cat err)" = "strip: Info: c.o already stripped" ] && pass || fail "COFF $f second run: $(cat err)"
}
coff_check "$FX/static.coff" be
objdump -h -s "$FX/static.coff" | tail -n +3 > want
cp "$FX/static.coff" sc.o; "$S" sc.o; objdump -h -s sc.o | tail -n +3 > got
same "static.coff sections and contents after strip" want got
"$MKCOFF" mk_be.o && coff_check mk_be.o be
"$MKCOFF" mk_le.o le && coff_check mk_le.o le
# A ucode object's magic (0x180) goes the same way.
cp mk_be.o uc.o; printf '\001\200' | dd of=uc.o bs=1 conv=notrunc status=none
coff_check uc.o be
# Section contents, relocations or a gp table stored after the symbolic
# header would be cut off: each is refused, the file untouched, status 1.
put_be() {  # FILE OFFSET WIDTH(2|4) VALUE
  local v=$4 hex
  if [ "$3" = 4 ]; then hex=$(printf '%08x' "$v"); else hex=$(printf '%04x' "$v"); fi
  printf "$(echo "$hex" | sed 's/../\\x&/g')" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
sym=$(be32 mk_be.o 8); sh=$((20 + $(be16 mk_be.o 16)))
[ "$(be32 mk_be.o $((sh + 16)))" -gt 0 ] && pass || fail "mk_be.o's first section has contents"
for case in "contents $((sh + 20)) 0 0" "relocations $((sh + 24)) $((sh + 32)) 1" "gp-table $((sh + 28)) $((sh + 34)) 1"; do
  set -- $case
  cp mk_be.o after.o; put_be after.o "$2" 4 "$sym"
  [ "$3" != 0 ] && put_be after.o "$3" 2 "$4"
  cp after.o after.ref
  "$S" after.o 2> err; st=$?
  [ $st = 1 ] && cmp -s after.o after.ref && grep -q "after its symbolic header" err && pass ||
    fail "COFF $1 after the symbolic header: $st $(cat err)"
done
# A COFF file that ends before its symbolic header, or before a table that
# header names, is refused and keeps its length and bytes.
tcut() {  # NAME FILE
  cp "$2" t.o; cp t.o t.ref
  "$S" t.o 2> err; st=$?
  [ $st = 1 ] && cmp -s t.o t.ref && [ "$(cat err)" = "strip: Error: t.o is truncated: it ends before the tables its headers name; not stripped" ] &&
    pass || fail "COFF $1: $st $(stat -c %s t.o) $(cat err)"
}
head -c 200 "$FX/static.coff" > cut200.o; tcut "cut at 200 bytes" cut200.o
cp mk_be.o far.o; put_be far.o 8 4 $((0x7ffffff0)); tcut "symbolic header at 0x7ffffff0" far.o
head -c $(($(stat -c %s mk_be.o) - 1)) mk_be.o > short1.o; tcut "last byte of its tables cut" short1.o
head -c $(($(be32 mk_be.o 8) + 40)) mk_be.o > midhdr.o; tcut "symbolic header cut" midhdr.o
# The command line: usage, "-" alone skipped, no file at all.
"$S" 2> err; st=$?
[ $st = 1 ] && [ "$(cat err)" = "Usage: $S filename..." ] && pass || fail "usage: $st $(cat err)"
"$S" - -ab 2> err; st=$?
printf '%s: Info: unknown flag (a) ignored\n%s: Info: unknown flag (b) ignored\n' "$S" "$S" > want
[ $st = 0 ] && same "flags without a file" want err || fail "flags without a file: $st"
# A symbolic link: the file it names is stripped and the link stays.
cp "$FX/static_exe" target; ln -sf target link
"$S" link; st=$?
[ $st = 0 ] && [ -L link ] && ! $RE -S target | grep -q symtab && pass || fail "symbolic link: $st"

# Damaged inputs end with a message and status 1, never a crash or a
# sanitizer report, and leave no temporary behind.
export ASAN_OPTIONS=exitcode=99:detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:exitcode=99
bad=0
for f in libx.so static_exe static.coff; do
  sz=$(stat -c %s "$FX/$f")
  for cut in 10 30 52 200 $((sz / 2)) $((sz - 1)); do
    head -c $cut "$FX/$f" > d.o; "$S" d.o > /dev/null 2> err; s=$?
    grep -q 'Sanitizer\|runtime error' err && s=99; [ $s -le 1 ] || { bad=1; echo "cut $f at $cut: $s"; }
  done
  for at in 8 12 16 32 46 48 50; do
    cp "$FX/$f" d.o; printf '\177\377\377\360' | dd of=d.o bs=1 seek=$at conv=notrunc status=none
    "$S" d.o > /dev/null 2> err; s=$?
    grep -q 'Sanitizer\|runtime error' err && s=99; [ $s -le 1 ] || { bad=1; echo "patched $f at $at: $s"; }
  done
done
ls ___strip* > /dev/null 2>&1 && bad=1
[ $bad = 0 ] && pass || fail "damaged inputs"

finish
