#!/usr/bin/env bash
# pellow's command line: option letters and values, the messages of the
# parser, the version message and the usage.  Expected texts are typed from
# the option rules.
#
# usage: cli.sh PELLOW MKCOFF FIXTURE_DIR
set -u
P=$1
MKCOFF=$2
FX=$3
. "$(dirname "$0")/lib.sh"
E='pellow: Error: '
O=$FX/fx1.o
"$MKCOFF" lines.o

usage_text='usage: pellow [flags] _\bf_\bi_\bl_\be ...
\t-D\t.dynamic section
\t-Ds\t.dynstr section\t\t-Dr\t.rel.dyn section
\t-Di\t.reginfo section\t-Dt\t.dynsym section
\t-Dc\t.conflict section\t-Dg\t.got section
\t-Dl\t.liblist section\t-Dh\t.hash section
\t-a\tarchive header\t\t-f\tfile header
\t-g\tglobal symbols\t\t-o\toptional header
\t-h\tsection headers\t\t-i\tsymbolic info header
\t-s\tsection contents\t-r\trelocation info
\t-l\tline number info\t-t\tsym table entries
\t-c\tstring table\t\t-L\t.lib section
\t-F\tfile descriptor table\t-P\tproc descriptor table
\t-R\trel file index table\t-v\tdump info symbolically
\t-p\tNo headers\t\t-u\tunderlines name of file
    -V  print version information
\t-zNAME\tline num entries for the spciefied function name
\t-dNUM\tsections in (NUM..last section) or (NUM..+dNUM)
\t+dNUM\tsections in (1..NUM) or (-dNUM .. +dNUM)
\t-nNAME\tinfo about specified NAME. Works with -h,-s,-r,-l,-t
\t-tINDEX\tindexed symbol table entry in range (-t..+t/last)
\t+tINDEX\tindexed symbol table entry in range (1/-t..+t)
\t-zNAME,NUM\tline num entry or a range of line nums for func NAME
\t+zNUM\tline numbers for range (-zNAME,NUM..+zNUM)
'

# ---- Usage and version ------------------------------------------------------------
run; expect_err "no arguments" ''; same_text "usage" "$usage_text" out
[ "$(wc -l < out)" = 24 ] && pass || fail "24 usage lines"
run -h -v; expect_err "options only" ''; same_text "usage after options only" "$usage_text" out
mkdir -p bin && ln -sf "$P" bin/pellow
PATH=$PWD/bin:$PATH pellow -V > out 2> err; st=$?
expect_err "-V" 'pellow: Info: version 3.0\n'; same_text "-V then usage" "$usage_text" out
run - ; expect_err "- alone" ''; same_text "- is no file" "$usage_text" out
run - "$O"; expect_err "- with a file" ''; same_text "- selects nothing" '' out
run "$O"; expect_err "no listing" ''; same_text "no listing writes nothing" '' out

# ---- Which listings letters select: the titles show it ------------------------------
titles() { grep -o '\*\*\*[A-Za-z ]*\*\*\*' out | tr '\n' '|'; }
run -fhs "$O"; expect_err "-fhs" ''
[ "$(titles)" = '***FILE HEADER***|***SECTION HEADER***|***SECTION DATA in HEX***|' ] && pass || fail "-fhs: $(titles)"
run -Dsh "$O"; expect_err "-Dsh" ''
[ "$(titles)" = '***SECTION HEADER***|***DYNAMIC STRTAB SECTION***|' ] && pass || fail "-Dsh: $(titles)"
run -Da "$O"; expect_err "-Da" ''
[ "$(titles)" = '***ARCHIVE HEADER***|***DYNAMIC SECTION***|' ] && pass || fail "-Da: $(titles)"
run -Dd1 "$O"; expect_err "-Dd1" ''
[ "$(titles)" = '***DYNAMIC SECTION***|' ] && pass || fail "-Dd1: $(titles)"
run -G "$O"; expect_err "-G works" ''
[ "$(titles)" = '***GNUM HISTOGRAM TABLE***|' ] && pass || fail "-G: $(titles)"
run -p -f "$O"; expect_err "-p" ''
[ "$(head -1 out)" = "$O:" ] && pass || fail "-p writes no title"

# ---- -t values ------------------------------------------------------------------------
# The symbol count, local and external, from fx1.o's symbolic header.
read -r _ MD _ < <(sect "$O" .mdebug); MD=$((0x$MD))
LAST=$(( $(be32 "$O" $((MD + 32))) + $(be32 "$O" $((MD + 88))) - 1 ))
[ "$LAST" -gt 0 ] && [ "$LAST" -lt 1000 ] || { echo "bad symbol count $LAST"; exit 1; }
syms() { grep -o '^\[[0-9]*\]' out | tr -d '[]' | tr '\n' ' '; }
run -t 12 "$O"; expect_err "-t 12" ''; [ "$(syms)" = "12 " ] && pass || fail "-t 12: $(syms)"
run -t12 "$O"; expect_err "-t12" ''; [ "$(syms)" = "12 " ] && pass || fail "-t12: $(syms)"
run -t "$O"; expect_err "-t a.o" ''; [ "$(syms)" = "$(seq -s " " 0 $LAST) " ] && pass || fail "-t: $(syms)"
run -t12x "$O"
expect_err "-t12x" "${E}unknown option \"1\"\n${E}unknown option \"2\"\n${E}unknown option \"x\"\n"
[ "$(syms)" = "$(seq -s " " 0 $LAST) " ] && pass || fail "-t12x lists all: $(syms)"
run -th "$O"; expect_err "-th" ''
[ "$(titles)" = '***SECTION HEADER***|***SYMBOL TABLE INFORMATION***|' ] && pass || fail "-th: $(titles)"
run -t '' "$O"; expect_err "-t empty" ''; [ "$(syms)" = "$(seq -s " " 0 $LAST) " ] && pass || fail "-t '': $(syms)"
run +t3 "$O"; expect_err "+t3" ''; [ "$(syms)" = "0 1 2 3 " ] && pass || fail "+t3: $(syms)"
run +t 3 "$O"; expect_err "+t 3" ''; [ "$(syms)" = "0 1 2 3 " ] && pass || fail "+t 3: $(syms)"
run +t20 "$O"; expect_err "+t20" ''; [ "$(syms)" = "$(seq -s " " 0 20) " ] && pass || fail "+t20: $(syms)"
run -t 4 +t 2 "$O"; expect_err "-t 4 +t 2" ''
same_text "-t 4 +t 2 lists nothing" "\n\n\t\t\t***SYMBOL TABLE INFORMATION***\n[Index]\tName        Value        Sclass   Symtype   Ref\n$O:\n\n" out
run -t3 +t5 "$O"; [ "$(syms)" = "3 4 5 " ] && pass || fail "-t3 +t5: $(syms)"

# ---- -z values: alpha's lines are 12 13 13 14 -----------------------------------------
run -zalpha,5 13 lines.o; expect_err "-zalpha,5 13" ''
grep -q $'^\t      13$' out && ! grep -q $'^\t      12$' out && pass || fail "the separate number wins"
run -zalpha,13 lines.o; grep -q $'^\t      13$' out && pass || fail "-zalpha,13"
run -z alpha 13 lines.o; grep -q $'^\t      13$' out && pass || fail "-z alpha 13"

# ---- The messages --------------------------------------------------------------------
UL_NUM='_\bn_\bu_\bm_\bb_\be_\br'
run +x; expect_err "+x" "${E}unknown option \"+x\" ignored\n"
run -q "$O"; expect_err "unknown letter" "${E}unknown option \"q\"\n"
run -z; expect_err "Uz" "${E}usage:  pellow [flags] [-z _\bf_\bc_\bn_\bn_\ba_\bm_\be [number] | -z_\bf_\bc_\bn_\bn_\ba_\bm_\be[,number]] file ... \n"
run -n; expect_err "Un" "${E}usage:  pellow [flags] [-n _\bn_\ba_\bm_\be | -n_\bn_\ba_\bm_\be] file ...\n"
run -d; expect_err "Ud1" "${E}usage:  pellow [flags] [-d $UL_NUM | -d$UL_NUM] file ...\n"
run -d x.o; expect_err "Ud1 before a file" "${E}usage:  pellow [flags] [-d $UL_NUM | -d$UL_NUM] file ...\npellow:  cannot open x.o\n"
run -dh "$O"; expect_err "Ud2" "${E}usage:  pellow [flags] [-d$UL_NUM | -d $UL_NUM] file...\n"
[ "$(titles)" = '***SECTION HEADER***|' ] && pass || fail "-dh goes on with h"
run +tx; expect_err "U+t" "${E}usage:  pellow [flags] [+t $UL_NUM | +t$UL_NUM] file ...\n"
run +t; expect_err "+t alone" ''
run +d; expect_err "U+d1" "${E}usage:  pellow [flags] [+d $UL_NUM | +d$UL_NUM] file ...\n"
run +dx; expect_err "U+d2" "${E}usage:  pellow [flags] [+d$UL_NUM | +d $UL_NUM] file ...\n"
run +z; expect_err "U+z1" "${E}usage:  pellow [flags] [+z $UL_NUM | +z$UL_NUM] file ...\n"
run +zx; expect_err "U+z2" "${E}usage:  pellow [flags] [+z$UL_NUM | +z $UL_NUM] file ...\n"

# ---- Opening ---------------------------------------------------------------------------
run -f no/such.o; expect_err "cannot open" 'pellow:  cannot open no/such.o\n'
printf 'not an object at all, just text\n' > text.o
run -f text.o; expect_err "not an object" 'pellow:  cannot open text.o\n'
printf '\001\002\000\000' > magic.o; head -c 200 /dev/zero >> magic.o
run -f magic.o "$O"; st2=$st
if grep -q 'cannot open magic.o\|bad magic magic.o' err && grep -q "^$O:" out; then pass; else fail "bad file skipped, next listed"; fi

finish
