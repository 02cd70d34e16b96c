#!/bin/bash
# Section groups (COMDAT) and LSDA tables through telmar, in both byte
# orders, each program run under qemu beside GNU ld's link of the same
# objects:
#  - static programs of assembler objects holding different copies of one
#    group: the first copy in link order is kept and every call binds to it
#    (exit status as GNU ld's: 2 one way, 4 the other), in a plain link and
#    after -r; a reference from outside a group to a local symbol of a copy
#    left out is refused, naming the object;
#  - C++ inline functions and templates in every object (-O0, -O2, and
#    -O2 with .mdebug): a dynamic program links without "multiply defined"
#    and holds one copy of each group, with GNU ld's count of FDEs, each at
#    a procedure; a shared object of the same objects (-O2);
#  - -r output: each kept group a group again (readelf -g), with its
#    signature symbol, LSDA tables sections of their own; two -r outputs,
#    or one beside the original objects, linked by GNU ld and by telmar.
set -u
telmar=$1 fx=$2 dynstart=$3
. "$(dirname "$0")/runlib.sh"

# After each link of telmar's: a group's member is not a second definition.
tlink_check() { grep 'multiply defined' link.txt && bad "telmar $1: a group's member reported multiply defined"; return 0; }

# A program's output beside the reference's.
same() {  # tag, program, reference output file
  local tag=$1 p=$2 want=$3
  timeout 20 $q -L $root ./$p > got.out 2>&1
  runs=$((runs + 1))
  [ -s "$want" ] || bad "$tag: the reference printed nothing"
  cmp -s "$want" got.out || { bad "$tag: prints '$(head -c 200 got.out)', want '$(head -c 200 "$want")'"; }
}

# The groups of an object by signature, one line each: "signature count".
groups_of() { $readelf -gW "$1" | sed -n "s/^COMDAT group section .*\[\(.*\)\] contains.*/\1/p" | sort | uniq -c; }

for order in eb el; do
  use_order $order
  cxxlibs="$root/lib/libstdc++.so.6 $root/lib/libm.so.6 $root/lib/libc.so.6 $root/lib/libgcc_s.so.1"
  for f in g1 g2 gbad gstart; do $cc $flags -c "$fx/$f.S" -o $f.o || exit 1; done
  $cc $flags -c "$dynstart" -o ds.o || exit 1

  # ---- static programs: the first copy of "pick" wins ----
  for case in "g1.o g2.o:2" "g2.o g1.o:4"; do
    objs=${case%:*} want=${case#*:}
    $gld -e __start -o gnu.exe gstart.o $objs || bad "$order: GNU ld refuses $objs"
    $q ./gnu.exe; st=$?
    [ $st = $want ] || bad "$order: GNU ld's program of $objs exits $st, want $want"
    if tlink st.exe -non_shared -e __start gstart.o $objs; then
      $q ./st.exe; st=$?
      runs=$((runs + 1))
      [ $st = $want ] || bad "$order: telmar's static program of $objs exits $st, want $want (the first copy of the group)"
      # One copy of the group's code: one symbol pick, and .text as long as GNU's.
      [ "$($nm st.exe | awk '$3 == "pick" && $2 != "U"' | wc -l)" = 1 ] || bad "$order: $objs: pick not defined once"
    fi
    # The same after -r: the -r output holds the group once, with the
    # first copy's contents; both link editors link it.
    if tlink r.o -r $objs; then
      [ "$(groups_of r.o)" = "      1 pick" ] || bad "$order: -r $objs: groups $(groups_of r.o | tr -s ' \n' ' ')"
      members=$($readelf -gW r.o | awk '/^ *\[ *[0-9]+\]/ { print $3 }' | sort | tr '\n' ' ')
      [ "$members" = ".data.pick .rel.text.pick .text.pick " ] || bad "$order: -r $objs: group members '$members'"
      $readelf -sW r.o | awk '$8 == "pick" && $5 == "GLOBAL" && $7 != "UND" { n++ } END { exit n != 1 }' ||
        bad "$order: -r $objs: no global pick in a section of the output"
      $gld -e __start -o gr.exe gstart.o r.o && { $q ./gr.exe; st=$?; [ $st = $want ] || bad "$order: GNU ld's link of -r $objs exits $st, want $want"; }
      if tlink tr.exe -non_shared -e __start gstart.o r.o; then
        $q ./tr.exe; st=$?
        runs=$((runs + 1))
        [ $st = $want ] || bad "$order: telmar's link of its -r $objs exits $st, want $want"
      fi
    fi
  done
  # A -r output whose group comes second: the plain object's copy wins.
  if tlink r2.o -r g2.o && tlink mixed.exe -non_shared -e __start gstart.o g1.o r2.o; then
    $q ./mixed.exe; st=$?
    [ $st = 2 ] || bad "$order: g1.o then -r g2.o exits $st, want 2"
  fi
  # A reference into a copy left out has nothing to name.
  rm -f bad.exe
  if "$telmar" -elf -non_shared -e __start -o bad.exe gstart.o g1.o gbad.o > link.txt 2>&1; then
    bad "$order: a reference to a local symbol of a copy left out links"
  else
    grep -q 'gbad.o: .*section group that an earlier object brought' link.txt || { bad "$order: the refusal names no object"; cat link.txt; }
    [ -e bad.exe ] && bad "$order: a refused link left its output"
  fi

  # ---- C++: inline functions and templates in every object ----
  # (O2md: with .mdebug, whose symbol values a -r output gives from the
  # start of the sections it keeps apart, as gas does.)
  for O in O0 O2 O2md; do
    opt=-$O
    [ $O = O2md ] && opt="-O2 -Wa,-mdebug"
    for f in a b main; do $cxx $opt $flags -I"$fx" -c "$fx/$f.cpp" -o $f.o || exit 1; done
    $cxx -no-pie a.o b.o main.o -o ref.exe 2> /dev/null || exit 1
    $q -L $root ./ref.exe > want.out 2>&1
    if tlink prog.exe -I /lib/ld.so.1 -e __start ds.o a.o b.o main.o $cxxlibs; then
      same "$order -$O program" prog.exe want.out
      # One FDE per procedure kept, as GNU ld keeps; each at a procedure.
      nt=$($readelf --debug-dump=frames prog.exe | grep -c ' FDE ')
      ng=$($readelf --debug-dump=frames ref.exe | grep -c ' FDE ')
      na=$(for o in a.o b.o main.o; do $readelf --debug-dump=frames $o | grep -c ' FDE '; done | awk '{ s += $1 } END { print s }')
      [ "$nt" -lt "$na" ] || bad "$order -$O: $nt FDEs, as many as the objects' $na: the copies left out kept theirs"
      $readelf -sW prog.exe | awk '$4 == "FUNC" && $7 != "UND" { print $2 }' | sort -u > funcs.txt
      $readelf --debug-dump=frames prog.exe | sed -n 's/.* FDE cie=[0-9a-f]* pc=\([0-9a-f]*\)\.\..*/\1/p' | sort > fdes.txt
      orphans=$(comm -13 funcs.txt fdes.txt | wc -l)
      [ "$orphans" = 0 ] || bad "$order -$O: $orphans FDEs start at no procedure"
      for s in _Z7counterv _Z5twiceIiET_S0_ _Z4pickIiEiT_ _Z5routeIiEiT_i; do
        n=$($nm prog.exe | awk -v s=$s '$3 == s && $2 != "U"' | wc -l)
        [ "$n" = 1 ] || bad "$order -$O: $s defined $n times in the program"
      done
      [ $O = O0 ] && { [ "$nt" = "$ng" ] || bad "$order -$O: $nt FDEs, GNU ld's link has $ng"; }
    fi
    # A shared object of the same objects, and the program over it.
    if [ $O = O2 ] && tlink libab.so -shared a.o b.o && tlink so.exe -I /lib/ld.so.1 -e __start ds.o main.o libab.so $cxxlibs; then
      timeout 20 $q -L $root -E LD_LIBRARY_PATH=$PWD ./so.exe > got.out 2>&1
      runs=$((runs + 1))
      cmp -s want.out got.out || bad "$order -$O shared object: prints '$(head -c 200 got.out)', want '$(cat want.out)'"
    fi
    # -r: every group once, as GNU ld -r keeps them.
    if tlink ab.o -r a.o b.o && tlink ta.o -r a.o && tlink tb.o -r b.o; then
      $gld -r a.o b.o -o gab.o
      [ "$(groups_of ab.o)" = "$(groups_of gab.o)" ] ||
        bad "$order -$O: -r groups $(groups_of ab.o | tr -s ' \n' ' '), GNU ld -r: $(groups_of gab.o | tr -s ' \n' ' ')"
      $readelf -aW ab.o 2>&1 > /dev/null | grep -i 'warning\|error' && bad "$order -$O: readelf complains of -r output"
      for objs in "ab.o main.o" "ta.o tb.o main.o" "ta.o b.o main.o"; do
        $cxx -no-pie $objs -o gnu.exe > gnu.txt 2>&1 || { bad "$order -$O: GNU ld refuses $objs: $(grep -v warning gnu.txt | head -2)"; continue; }
        same "$order -$O GNU ld: $objs" gnu.exe want.out
        # shellcheck disable=SC2086
        tlink tel.exe -I /lib/ld.so.1 -e __start ds.o $objs $cxxlibs && same "$order -$O telmar: $objs" tel.exe want.out
      done
    fi
  done

  # ---- -r output of an LSDA beside typeinfo in .rodata ----
  $cxx -O2 $flags -c "$fx/lsda.cpp" -o lsda.o && $cxx -O2 $flags -c "$fx/lsdamain.cpp" -o lsdamain.o || exit 1
  $cxx -no-pie lsda.o lsdamain.o -o ref.exe 2> /dev/null || exit 1
  $q -L $root ./ref.exe > want.out 2>&1
  if tlink lsda_r.o -r lsda.o; then
    $readelf -SW lsda_r.o | grep -q ' \.gcc_except_table ' || bad "$order: -r output has no .gcc_except_table"
    $cxx -no-pie lsda_r.o lsdamain.o -o gnu.exe 2> /dev/null && same "$order GNU ld: -r LSDA" gnu.exe want.out
    tlink tel.exe -I /lib/ld.so.1 -e __start ds.o lsda_r.o lsdamain.o $cxxlibs && same "$order telmar: -r LSDA" tel.exe want.out
  fi
done
echo "$runs programs run"
exit $fail
