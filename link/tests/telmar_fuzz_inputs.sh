#!/bin/bash
# The fuzzing regression inputs of link/tests/fuzz, each linked as the
# linker harness links it: the first byte's high two bits pick the kind of
# link (-r, a static program, a shared object, a dynamic program), its low
# two bits a fixture that joins the input (none, fx1.o, libfx.a, libx.so),
# the rest is the object.  Each ends with telmar's own status (0, or 1 with
# its message), never an assertion, an internal error or a sanitizer
# report; the damaged objects say what is wrong with them, naming the
# object, and leave no output.
set -uo pipefail
bin=${MIPS_BIN_DIR:?}
src=${MIPS_SRC_DIR:?}
telmar=$1
failures=0 count=0
find . -mindepth 1 -delete

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The damage each of these objects must be refused for.  (load_read_by_next_word_1
# and _3 hold an ll besides their load read at once: code that runs only where
# loads interlock, whose pairs are its own; they must only end cleanly.)
declare -A WANT=(
  [text_unallocated_symbol_past_end]="external symbol BZ2_bz__AssertH__fail at 0x780 lies past the end of its .text section (0x0 bytes)"
  [branch_leaves_text]="outside its section (0xc10 bytes)"
  [word_not_mips1]="word 0xff441025 at offset 0xf2c: sd is an instruction past MIPS I"
  [load_read_by_branch_target]="load 0x8e020030 at .text+0x5b8"
  [jump_reloc_on_nop]="applies to 0x00000000 at .text+0x58c"
  [program_branch_leaves_text]="branch 0x07002025 at .text+0x19c"
  [table_word_past_text]="the address 0x100050 it forms lies outside .text (0x158 bytes)"
  [reloc_unaligned_with_partner]="bad relocation entry (r_vaddr unaligned)"
  [text_named_data_call]="names call, which lies outside the text and init sections"
  [hi_without_lo]="missing REFLO relocation entry"
  [hi_before_other_type]="missing REFLO relocation entry for REFHI entry"
  [hi_lo_other_symbols]="bad REFLO relocation entry for REFHI entry"
  [reloc_before_section]="bad relocation entry (r_vaddr)"
  [lo_on_branch]="(R_REFLO) applies to the branch or jump 0x18a0001f at .text+0x100"
  [word_reloc_in_text]="(R_REFWORD) relocates the instruction"
  [jalx_word]="word 0x7741fffb at .text+0xd0 "
  [load_read_by_next_word_2]="reads the register the load before it loads, inside its delay"
  [bss_past_got_symbol_past_text]="external symbol twin1_run at 0x2f34 lies past the end of its .text section (0x220 bytes)"
)
modes=("-r" "-non_shared -e main" "-elf -shared" "-elf -e main")
partners=("" fx1.o libfx.a libx.so)

for f in "$src"/link/tests/fuzz/*; do
  name=$(basename "$f")
  first=$(od -An -tu1 -N1 "$f" | tr -d ' ')
  [ -n "$first" ] || continue
  tail -c +2 "$f" > "$name.o"
  partner=${partners[$((first & 3))]}
  args=(${modes[$((first >> 6))]} -o "$name.out" "$name.o")
  [ -n "$partner" ] && args+=("$bin/fixtures/$partner")
  rm -f "$name.out" so_locations
  "$telmar" "${args[@]}" > "$name.txt" 2>&1
  st=$?
  count=$((count + 1))
  if grep -qE 'assertion failed|Internal error|internal:|AddressSanitizer|runtime error' "$name.txt"; then
    fail "$name: a fault"; cat "$name.txt"
  fi
  [ $st -le 1 ] || fail "$name: status $st"
  if [ -n "${WANT[$name]+set}" ]; then
    [ $st = 1 ] || fail "$name: status $st, not refused"
    [ -e "$name.out" ] && fail "$name: an output was left"
    grep -E "^(Object file format error in: )?$name\.o: " "$name.txt" | grep -qF "${WANT[$name]}" ||
      { fail "$name: message, wanted ${WANT[$name]}"; cat "$name.txt"; }
  fi
done

[ $count -ge ${#WANT[@]} ] || fail "only $count inputs"
echo "$((count - failures)) passed, $failures failed"
[ $failures = 0 ]
