#!/usr/bin/env bash
# Builds the doubles demo program `floats` in the current directory with the
# tool chain alone: floats.u through palvin and ostrel, the start routine
# fstart.txt through ostrel, both linked by telmar.
# usage: floats.sh TOOLS_BUILD_DIR PROGRAMS_DIR DEMO_DIR
set -euo pipefail
tools=$1 prog=$2 demo=$3
"$tools/testsupport/ucode/ucasm" "$prog/floats.u" floats.F
"$tools/testsupport/symtab/mksymt" "$prog/floats.sym" floats.T
"$tools/codegen/palvin" -O2 -o floats.G floats.F
"$tools/asm/ostrel" -O2 -G 0 -t floats.T -o floats.o floats.G
"$tools/testsupport/binasm/txt2binasm" "$demo/fstart.txt" fstart.G
"$tools/testsupport/symtab/mksymt" "$demo/fstart.sym" fstart.T
"$tools/asm/ostrel" -G 0 -t fstart.T -o fstart.o fstart.G
"$tools/link/telmar" -elf -non_shared -e __start -o floats fstart.o floats.o
