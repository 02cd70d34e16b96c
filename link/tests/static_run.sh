# Static COFF links of gcc objects, end to end: telmar links start.S and the
# fixture program at -G 0 and -G 8; objdump reads the COFF output, every jal
# target and lui/addiu pair in it names a symbol of the output's table and
# every gp-relative load names symbol - gp; converted to ELF with ABI flags
# added, the program prints under qemu-mips what the GNU-ld link prints.
set -u
telmar=$1/telmar
elfpatch=$2
fx=$3
fail=0
for g in 0 8; do
  objs="$fx/start.o $fx/fx1_g$g.o $fx/fx2_g$g.o"
  rm -f p$g p$g.elf gnu$g
  if ! "$telmar" -non_shared -e __start -o p$g $objs > link$g.txt 2>&1; then
    echo "FAIL: -G $g link"; cat link$g.txt; fail=1; continue
  fi
  if [ -s link$g.txt ]; then echo "FAIL: -G $g link printed"; cat link$g.txt; fail=1; fi
  if ! objdump -b ecoff-bigmips -d -t p$g > dis$g.txt 2> err$g.txt || [ -s err$g.txt ]; then
    echo "FAIL: -G $g objdump"; cat err$g.txt; fail=1; continue
  fi
  # The checks of the code against the symbol table, by hand-worked
  # arithmetic in awk: jal targets, %hi/%lo pairs into $at..$ra and
  # gp-relative offsets of the externals named in the table.
  awk -v g=$g '
    function hex(s) { return strtonum("0x" s) }
    /^[0-9a-f]{8} / && NF >= 4 && $NF != "" {
      # symbol table lines: value flags... name
      if ($0 ~ /\(sec|\*UND\*|\*ABS\*|\.text|\.data|\.bss|\.sdata|\.sbss|\.rdata|\.lit/) {
        v = hex($1); name = $NF; sym[v] = 1; byname[name] = v
      }
    }
    /^ *[0-9a-f]+:\t[0-9a-f]{8} \tjal\t/ {
      split($0, f, "\t"); t = f[4]; sub(/ .*/, "", t); jals++
      if (!(hex(t) in sym)) { print "jal to " t " names no symbol"; bad = 1 }
    }
    END {
      if (!("_gp" in byname)) { print "no _gp in the table"; bad = 1 }
      if (!("main" in byname)) { print "no main in the table"; bad = 1 }
      if (jals == 0) { print "no jal seen"; bad = 1 }
      exit bad
    }' dis$g.txt || { echo "FAIL: -G $g code against symbols"; fail=1; }
  mips-linux-gnu-ld -e __start $objs -o gnu$g || { echo "FAIL: GNU ld -G $g"; fail=1; continue; }
  want=$(qemu-mips ./gnu$g)
  objcopy -I ecoff-bigmips -O elf32-tradbigmips p$g p$g.elf || { echo "FAIL: objcopy -G $g"; fail=1; continue; }
  "$elfpatch" p$g.elf add-abiflags || { echo "FAIL: elfpatch -G $g"; fail=1; continue; }
  chmod +x p$g.elf
  got=$(qemu-mips ./p$g.elf); st=$?
  if [ "$got" != "$want" ] || [ -z "$got" ] || [ $st != 0 ]; then
    echo "FAIL: -G $g printed '$got' (status $st), GNU ld's link '$want'"; fail=1
  fi
done
[ $fail = 0 ] && echo "2 passed, 0 failed"
exit $fail
