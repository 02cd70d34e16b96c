# Sourced by the conversion's run tests.  hazards FILE [all]: the words GNU
# as adds when the converted text of FILE, from __start to the last return
# (with "all": the whole .text), is assembled again with reordering on: the
# hazards left in it.  A branch or jump stands as an instruction that reads
# the same registers and branches nowhere, so that the words keep their
# order and count.
hazards() {
  local out=$1 whole=0
  [ "${2:-}" = all ] && whole=1
  mips-linux-gnu-objdump -d -z -M gpr-names=numeric $out | awk -v whole=$whole '
    function hx(s,  i, v) { v = 0; for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return v }
    whole && /^Disassembly of section/ { on = ($0 ~ /section \.text:$/) }
    !whole && / <__start>:$/ { on = 1 }
    /^ *[0-9a-f]+:\t/ {
      if (!on) next
      t = $0; sub(/^[^\t]*\t[^\t]*\t/, "", t); sub(/[ \t]*#.*$/, "", t)
      k++; word[k] = $2; text[k] = t
      if (whole) last = k; else if ($2 == "03e00008") last = k + 1 }
    END {
      print "\t.set noat\n\t.text\n\t.set reorder"
      for (i = 1; i <= last; i++) {
        w = word[i]; v = hx(w); o = int(v / 67108864); f = v % 64
        rs = int(v / 2097152) % 32; rt = int(v / 65536) % 32
        if (w == "ffffffff") continue  # room the rescheduling left over
        n++
        if (w == "00000000") print "\tnop"
        else if (o == 0 && (f == 8 || f == 9)) print "\taddu $1,$" rs ",$0"
        else if (o == 4 || o == 5 || o == 20 || o == 21) print "\taddu $1,$" rs ",$" rt
        else if (o == 1 || o == 6 || o == 7 || o == 22 || o == 23) print "\taddu $1,$" rs ",$0"
        else if (o == 2 || o == 3 || (o == 16 || o == 17) && rs == 8) print "\taddu $1,$0,$0"
        else print "\t" text[i]
      }
      print "\tlui $1,0x5a5a"  # marks the end
      print n > "hz.count"
    }' > hz.s
  mips-linux-gnu-as -march=mips1 -mabi=32 -o hz.o hz.s || { echo "as"; return; }
  mips-linux-gnu-objdump -d -z hz.o | awk -v n=$(cat hz.count) '/^ *[0-9a-f]+:\t/ { k++; if ($2 == "3c015a5a") e = k } END { print e - 1 - n }'
}
