#!/bin/bash
# The ISA a link's inputs were compiled for, kept in what telmar writes, in
# both byte orders:
# - the ELF header flags of static programs (-non_shared) and relocatable
#   outputs (-r) beside GNU ld's link of the same objects, for a table of
#   -march mixes, NaN encodings, MIPS16, vendor machines, abicalls and
#   reorder objects; the mixes GNU ld refuses are refused too, status 1,
#   no output, both objects named;
# - the relocatable output's .MIPS.abiflags beside GNU ld -r's;
# - dynamic executables say CPIC and shared objects PIC, with the rest of
#   the flags as GNU ld -r merges them;
# - a -mnan=2008 program runs with 2008 NaNs (its exit status is GNU ld's);
# - standard code calling MIPS16 and microMIPS procedures (jalx), through
#   addresses in data and code (low bit set), a local MIPS16 procedure,
#   run under qemu beside GNU ld's link; the same through telmar -r, and
#   GNU ld linking telmar's -r output of a MIPS16 object;
# - refusals: a j into MIPS16 code, a jalx to standard code, a MIPS16
#   relocation type (named), MIPS16 and microMIPS objects in a dynamic
#   link, and a -march=mips2 object passed through telmar -r into a dynamic
#   link (refused as the object itself is).
set -u
telmar=$1 fx=$2 rtsrc=$3 startsrc=$4 dynstart=$5
fail=0 checks=0
bad() { echo "FAIL $*"; fail=1; }
ok() { checks=$((checks + 1)); }
N="-mno-abicalls -fno-pic"
flags() { mips-linux-gnu-readelf -h "$1" 2>/dev/null | sed -n 's/ *Flags: *//p'; }
hexflags() { flags "$1" | cut -d, -f1; }
abirec() { mips-linux-gnu-readelf -A "$1" | sed -n '/^ISA:/,/^FLAGS 2:/p'; }

# refused TAG STATUS OUTPUT LOG PATTERN...: a refusal: status 1, no output,
# a message with every pattern on one line.
refused() {
  local tag=$1 st=$2 out=$3 log=$4
  shift 4
  [ "$st" = 1 ] || bad "$tag: status $st, not 1"
  [ -e "$out" ] && bad "$tag: output left"
  local line
  line=$(grep -F -- "$1" "$log" | head -1)
  [ -n "$line" ] || { bad "$tag: no message with \"$1\": $(grep -v ':$' "$log" | head -1)"; return; }
  for p in "$@"; do
    grep -qF -- "$p" <<< "$line" || { bad "$tag: message \"$line\" lacks \"$p\""; return; }
  done
  ok
}

for order in eb el; do
  if [ $order = eb ]; then t=mips-linux-gnu q=qemu-mips root=/usr/mips-linux-gnu
  else t=mipsel-linux-gnu q=qemu-mipsel root=/usr/mipsel-linux-gnu; fi
  cc=$t-gcc as=$t-as ld=$t-ld
  d=$order
  rm -rf $d && mkdir $d && cd $d || exit 1

  # ---- header flags of static and relocatable outputs -------------------
  mk() { # NAME OPTIONS...: mix.c under its own names
    local n=$1
    shift
    $cc -O1 "$@" -DFN=fn_$n -DVAR=var_$n -c "$fx/mix.c" -o $n.o || exit 1
  }
  mk m1 -march=mips1 -mfp32 $N
  mk m32r2 -march=mips32r2 $N
  mk nan -march=mips32r2 -mnan=2008 $N
  mk m16 -march=mips1 -mfp32 -mips16 $N
  if [ $order = eb ]; then  # for the lines the little-endian pass leaves out
    mk m2 -march=mips2 -mfp32 $N
    mk m3 -march=mips3 -mfp32 $N
    mk m32 -march=mips32 $N
    mk m32r6 -march=mips32r6 $N
    mk m64 -march=mips64 -mabi=32 $N
    mk m64r2 -march=mips64r2 -mabi=32 $N
    mk nan6 -march=mips32r6 $N
    mk mm -march=mips32r2 -mmicromips $N
    mk oct -march=octeon $N
    mk vr -march=vr4120 $N
  fi
  # Assembler objects: without noreorder code, abicalls PIC, abicalls
  # calling non-PIC code.
  for k in reo kpic cnp cnp2; do printf '\t.globl %s\n%s:\tjr $31\n' fn_$k fn_$k > $k.s; done
  $as -march=mips1 -o reo.o reo.s && $as -march=mips1 -KPIC -o kpic.o kpic.s &&
    $as -march=mips1 -call_nonpic -o cnp.o cnp.s && $as -march=mips1 -call_nonpic -o cnp2.o cnp2.s || exit 1
  # Each line: the objects; GNU ld's result decides whether telmar must
  # link them (and write its flags) or refuse them.  The merge does not
  # depend on the byte order: the little-endian pass takes the lines marked
  # "*" only, which read the flags in that order.
  while read -r objs; do
    [ $order = el ] && [ "${objs#\*}" = "$objs" ] && continue
    objs=${objs#\*}
    set -- $objs
    files=$(printf '%s.o ' "$@")
    for kind in r x; do
      tag="$order $kind: $objs"
      rm -f g_$kind t_$kind
      if [ $kind = r ]; then
        $ld -r -o g_$kind $files > g.txt 2>&1
        "$telmar" -elf -r -o t_$kind $files > t.txt 2>&1
      else
        $ld -e fn_$1 -o g_$kind $files > g.txt 2>&1
        "$telmar" -elf -non_shared -e fn_$1 -o t_$kind $files > t.txt 2>&1
      fi
      st=$?
      if [ -e g_$kind ]; then
        if [ $st != 0 ]; then bad "$tag: telmar status $st"; cat t.txt; continue; fi
        [ "$(flags t_$kind)" = "$(flags g_$kind)" ] && ok ||
          bad "$tag: flags [$(flags t_$kind)], GNU ld's [$(flags g_$kind)]"
        if [ $kind = r ]; then
          [ "$(abirec t_$kind)" = "$(abirec g_$kind)" ] && ok ||
            { bad "$tag: .MIPS.abiflags"; diff <(abirec g_$kind) <(abirec t_$kind); }
        fi
      else
        # Both objects named: the one refused and one that set what it
        # conflicts with.
        refused "$tag" $st t_$kind t.txt "conflicts with" "of $1.o" "of $2.o"
      fi
    done
  done <<'EOF'
m1 m2
m2 m1
*m1 m32r2
m2 m3
m64r2 m32r2
m64r2 m3
*m1 m16
*m32r2 nan
m1 oct
vr m2
reo m1
reo
m1 kpic
*kpic m1
kpic cnp
kpic
cnp cnp2
nan6
m3 m32
m32 m3
m32r2 m32r6
*m1 nan
nan m1
m64 m32r2
oct m32
EOF

  # ---- dynamic outputs: CPIC or PIC, the rest as merged -----------------
  $cc -march=mips1 -mfp32 $N -c "$dynstart" -o dynstart.o && $cc -O1 -march=mips1 -mfp32 $N -c "$fx/hello.c" -o hello.o ||
    exit 1
  $ld -r -o g_dyn.o dynstart.o hello.o m1.o reo.o || exit 1
  merged=$(( $(hexflags g_dyn.o) & ~6 ))
  rm -f t_dyn t_so
  if "$telmar" -elf -I /lib/ld.so.1 -e __start -o t_dyn dynstart.o hello.o m1.o reo.o $root/lib/libc.so.6 > t.txt 2>&1; then
    [ $(( $(hexflags t_dyn) )) = $(( merged | 4 )) ] && ok || bad "$order dynamic: flags [$(flags t_dyn)]"
    [ "$($q -L $root ./t_dyn)" = "dynamic program" ] && ok || bad "$order dynamic: the program does not run"
  else bad "$order dynamic: link"; cat t.txt; fi
  if "$telmar" -elf -shared -o t_so m1.o > t.txt 2>&1; then
    $ld -r -o g_so.o m1.o || exit 1
    [ $(( $(hexflags t_so) )) = $(( ($(hexflags g_so.o) & ~6) | 2 )) ] && ok || bad "$order shared: flags [$(flags t_so)]"
  else bad "$order shared: link"; cat t.txt; fi

  # ---- a -mnan=2008 program --------------------------------------------
  $cc -O1 -march=mips32r2 -mnan=2008 $N -c "$fx/nan.c" -o nanprog.o || exit 1
  $ld -e __start -o g_nan nanprog.o || exit 1
  $q ./g_nan; want=$?
  [ $want = 252 ] || bad "$order nan: GNU ld's program exits $want"
  if "$telmar" -elf -non_shared -e __start -o t_nan nanprog.o > t.txt 2>&1; then
    $q ./t_nan; got=$?
    [ $got = $want ] && ok || bad "$order nan: exit $got, GNU ld's $want (flags [$(flags t_nan)])"
  else bad "$order nan: link"; cat t.txt; fi

  # ---- calls into MIPS16 and microMIPS code ------------------------------
  F1="-march=mips1 -mfp32 $N"
  $cc $F1 -c "$startsrc" -o start.o && $cc -O1 $F1 -ffreestanding -c "$rtsrc" -o rt.o &&
    $cc -O2 $F1 -c "$fx/main16.c" -o main16.o && $cc -O2 $F1 -mips16 -c "$fx/f16.c" -o f16.o &&
    $cc -O2 $F1 -mips16 -c "$fx/local16.c" -o local16.o || exit 1
  objs16="start.o main16.o f16.o local16.o rt.o"
  $ld -e __start -o g16 $objs16 || exit 1
  $q ./g16 > g16.out || bad "$order MIPS16: GNU ld's program fails"
  if "$telmar" -elf -non_shared -e __start -o t16 $objs16 > t.txt 2>&1; then
    $q ./t16 > t16.out 2>&1
    cmp -s g16.out t16.out && ok || bad "$order MIPS16: prints \"$(head -c 80 t16.out)\", GNU ld's \"$(cat g16.out)\""
  else bad "$order MIPS16: link"; cat t.txt; fi
  # Through telmar -r: telmar's link of the output, and GNU ld's link of the
  # output of the object with the global MIPS16 procedure.
  rm -f r16.o rf16.o
  if "$telmar" -elf -r -o r16.o main16.o f16.o local16.o > t.txt 2>&1 &&
     "$telmar" -elf -non_shared -e __start -o t16r start.o r16.o rt.o > t.txt 2>&1; then
    $q ./t16r > t16r.out 2>&1
    cmp -s g16.out t16r.out && ok || bad "$order MIPS16 -r: prints \"$(head -c 80 t16r.out)\""
  else bad "$order MIPS16 -r: link"; cat t.txt; fi
  if "$telmar" -elf -r -o rf16.o f16.o > t.txt 2>&1 && $ld -e __start -o g16r start.o main16.o rf16.o local16.o rt.o; then
    $q ./g16r > g16r.out 2>&1
    cmp -s g16.out g16r.out && ok || bad "$order MIPS16 -r, GNU ld's link: prints \"$(head -c 80 g16r.out)\""
  else bad "$order MIPS16 -r for GNU ld: link"; cat t.txt; fi
  # microMIPS needs a processor that has it.
  F2="-march=mips32r2 $N"
  $cc $F2 -c "$startsrc" -o start2.o && $cc -O1 $F2 -ffreestanding -c "$rtsrc" -o rt2.o &&
    $cc -O2 $F2 -c "$fx/mainmm.c" -o mainmm.o && $cc -O2 $F2 -mmicromips -c "$fx/fmm.c" -o fmm.o || exit 1
  objsmm="start2.o mainmm.o fmm.o rt2.o"
  $ld -e __start -o gmm $objsmm || exit 1
  $q -cpu M14Kc ./gmm > gmm.out || bad "$order microMIPS: GNU ld's program fails"
  if "$telmar" -elf -non_shared -e __start -o tmm $objsmm > t.txt 2>&1; then
    $q -cpu M14Kc ./tmm > tmm.out 2>&1
    cmp -s gmm.out tmm.out && ok || bad "$order microMIPS: prints \"$(head -c 80 tmm.out)\", GNU ld's \"$(cat gmm.out)\""
  else bad "$order microMIPS: link"; cat t.txt; fi

  # ---- what cannot be linked right is refused ------------------------------
  $as -march=mips1 -o jacross.o "$fx/jacross.s" && $as -march=mips1 -o jalxstd.o "$fx/jalxstd.s" &&
    $as -march=mips1 -o plain.o "$fx/plain.s" && $cc -O2 $F1 -mips16 -c "$fx/h16.c" -o h16.o || exit 1
  # GNU ld refuses the first two as well.
  $ld -e jumper -o g_j jacross.o f16.o > /dev/null 2>&1 && bad "$order: GNU ld links j into MIPS16 code"
  rm -f t_j
  "$telmar" -elf -non_shared -e jumper -o t_j jacross.o f16.o > t.txt 2>&1
  refused "$order j into MIPS16 code" $? t_j t.txt "jacross.o: jump at " "to MIPS16 procedure f16"
  $ld -e caller -o g_j jalxstd.o plain.o > /dev/null 2>&1 && bad "$order: GNU ld links jalx to standard code"
  "$telmar" -elf -non_shared -e caller -o t_j jalxstd.o plain.o > t.txt 2>&1
  refused "$order jalx to standard code" $? t_j t.txt "jalxstd.o: jalx at " "to plain, which is standard"
  # The type's name is readelf's for the object's entry.
  name=$($t-readelf -r h16.o | awk '$5 == "g" {print $3; exit}')
  [ -n "$name" ] || bad "$order: h16.o has no entry for g"
  "$telmar" -elf -r -o t_j h16.o > t.txt 2>&1
  refused "$order MIPS16 relocation" $? t_j t.txt "h16.o: bad relocation entry (r_type) $name"
  # The relocation types of MIPS16 and microMIPS code are refused by the
  # name readelf gives them (one object per type): the first and last of
  # each run of numbers the types take.
  if [ $order = eb ]; then
    for type in R_MIPS16_26 R_MIPS16_PC16_S1 R_MICROMIPS_26_S1 R_MICROMIPS_CALL16 R_MICROMIPS_GOT_DISP \
        R_MICROMIPS_HI0_LO16 R_MICROMIPS_TLS_GD R_MICROMIPS_TLS_GOTTPREL R_MICROMIPS_TLS_TPREL_HI16 \
        R_MICROMIPS_TLS_TPREL_LO16 R_MICROMIPS_GPREL7_S2 R_MICROMIPS_PC23_S2; do
      printf '\t.text\n\tnop\n\t.reloc 0, %s, ext\n' $type > reloc.s
      $as -march=mips32r2 -o reloc_$type.o reloc.s || { bad "gas: $type"; continue; }
      name=$($t-readelf -W -r reloc_$type.o | awk '$5 == "ext" {print $3}')
      [ "$name" = $type ] || bad "readelf names $type $name"
      "$telmar" -elf -r -o t_j reloc_$type.o > t.txt 2>&1
      refused "$order $type" $? t_j t.txt "reloc_$type.o: bad relocation entry (r_type) $name"
    done
  fi
  rm -f t_dyn16
  "$telmar" -elf -I /lib/ld.so.1 -e __start -o t_dyn16 dynstart.o main16.o f16.o local16.o $root/lib/libc.so.6 > t.txt 2>&1
  refused "$order MIPS16 dynamic" $? t_dyn16 t.txt "f16.o: MIPS16 code cannot be converted for a dynamic link"
  $cc -O2 $F1 -c "$fx/mainmm.c" -o mainmm1.o || exit 1
  "$telmar" -elf -I /lib/ld.so.1 -e __start -o t_dyn16 dynstart.o mainmm1.o fmm.o $root/lib/libc.so.6 > t.txt 2>&1
  refused "$order microMIPS dynamic" $? t_dyn16 t.txt "fmm.o: microMIPS code cannot be converted for a dynamic link"

  # ---- a -march=mips2 object through telmar -r into a dynamic link ---------
  $cc -O2 $F1 -c "$fx/pickmain.c" -o pickmain.o && $cc -march=mips2 -mfp32 $N -c "$fx/pick.s" -o pick2.o || exit 1
  $ld -r -o g_pick.o pick2.o || exit 1
  rm -f r_pick.o t_pick
  if "$telmar" -elf -r -o r_pick.o pick2.o > t.txt 2>&1; then
    [ "$(flags r_pick.o)" = "$(flags g_pick.o)" ] && [ "$(abirec r_pick.o)" = "$(abirec g_pick.o)" ] && ok ||
      bad "$order mips2 -r: flags [$(flags r_pick.o)], GNU ld's [$(flags g_pick.o)]"
    "$telmar" -elf -I /lib/ld.so.1 -e __start -o t_pick dynstart.o pickmain.o pick2.o $root/lib/libc.so.6 > t0.txt 2>&1
    refused "$order mips2 object, dynamic" $? t_pick t0.txt "pick2.o: MIPS2 code cannot be converted for a dynamic link"
    "$telmar" -elf -I /lib/ld.so.1 -e __start -o t_pick dynstart.o pickmain.o r_pick.o $root/lib/libc.so.6 > t.txt 2>&1
    refused "$order mips2 -r output, dynamic" $? t_pick t.txt "r_pick.o: MIPS2 code cannot be converted for a dynamic link"
    [ "$(grep -F 'cannot be converted' t.txt | sed 's/r_pick/pick2/')" = "$(grep -F 'cannot be converted' t0.txt)" ] && ok ||
      bad "$order mips2 -r output: refused otherwise than the object"
  else bad "$order mips2 -r: link"; cat t.txt; fi
  cd ..
done
[ $fail = 0 ] && echo "ISA and code modes: $checks checks in both byte orders"
exit $fail
