#!/usr/bin/env bash
# Links real C code bases, compiled by gcc as non-PIC MIPS I objects, with
# telmar into dynamic programs over the cross C library, runs them under qemu
# beside GNU ld's link of the same sources and prints a table of the results:
# code base x optimisation level x byte order x link kind.  GNU ld takes no
# -mno-abicalls object into a dynamic link, and its static link of them calls
# the C library's position-independent procedures through pointers without
# t9 (SQLite's system-call table crashes), so its program is compiled at the
# same level in the compiler's default (abicalls) form and linked dynamically.
#
# Link kinds: "exe", the whole code base in one dynamic program; "so", the
# code base's library part as a telmar shared object and its program(s) over
# it.  Each cell is one of
#   runs right           the same exit statuses, output and files as GNU's
#   refused: <message>   telmar ends with status 1 and leaves no usable
#                        output (for one of several programs: the others'
#                        checks still run, and a fault there makes it WRONG)
#   WRONG: <how>         anything else: a program that crashes, hangs or
#                        prints other output, a link editor that crashes
# The code bases are Debian source packages, fetched with `apt-get source`
# into the cache (or taken from --src): bzip2 (its Makefile's sample
# self-check and `bzip2 -t`), zlib (example, infcover, minigzip round trips),
# lua5.4 (liblua + lua over the scripts in scripts/realcode/lua) and sqlite3
# (its amalgamation and shell over the scripts in scripts/realcode/sql; making
# the amalgamation needs tclsh and a host C compiler).
#
# Compiled objects (telmar's and GNU's) and GNU's results are kept per code
# base, level and byte order in the work folder: after a change to telmar a
# rerun only relinks and reruns telmar's programs.
#
# Exit status: 0 every cell runs right; 1 some cell does not; 2 a usage or
# build error; 77 a source package is missing and cannot be fetched.
set -u
shopt -s nullglob

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
data=$here/realcode

usage() {
  cat <<EOF
usage: $0 [options]
  -b, --base LIST    code bases, comma-separated: bzip2,zlib,lua,sqlite (default all)
  -O, --level LIST   optimisation levels: O0,O1,O2,Os (default all); b0 is -O0
                     with neither jump tables nor noreturn procedures
  -e, --order LIST   byte orders: eb,el (default both)
  -k, --kind LIST    link kinds: exe,so (default both)
  -j N               processes at once (default 4)
  --telmar PATH      the link editor (default $root/build-rel/link/telmar)
  --work DIR         cache of sources, objects and results (default $root/build-rel/realcode)
  --src DIR          unpacked Debian source packages (default WORK/src, fetched
                     there with apt-get source when missing)
  --with FILE=LEVEL  link FILE's object (a source name without .c) compiled at
                     LEVEL in place of the cell's level (repeatable)
  --bisect           for each cell that is not right, link each object at the
                     cell's level alone with the others at the baseline level
                     b0 and say which ones alone make it fail
  --timeout S        seconds a program may run (default 60)
  --results FILE     also write one line per cell: base level order kind result
EOF
  exit 2
}

bases=bzip2,zlib,lua,sqlite levels=O0,O1,O2,Os orders=eb,el kinds=exe,so
jobs=4 timeout_s=60 bisect=0 results_file=
telmar=$root/build-rel/link/telmar
work=$root/build-rel/realcode
src=
declare -a withs=()
while (($#)); do
  case $1 in
    -b|--base) bases=$2; shift ;;
    -O|--level) levels=$2; shift ;;
    -e|--order) orders=$2; shift ;;
    -k|--kind) kinds=$2; shift ;;
    -j) jobs=$2; shift ;;
    --telmar) telmar=$2; shift ;;
    --work) work=$2; shift ;;
    --src) src=$2; shift ;;
    --with) withs+=("$2"); shift ;;
    --bisect) bisect=1 ;;
    --timeout) timeout_s=$2; shift ;;
    --results) results_file=$2; shift ;;
    -h|--help) usage ;;
    *) echo "realcode: unknown option $1" >&2; usage ;;
  esac
  shift
done
[ -x "$telmar" ] || { echo "realcode: no link editor at $telmar (build it: ninja -C build-rel telmar)" >&2; exit 2; }
telmar=$(cd "$(dirname "$telmar")" && pwd)/$(basename "$telmar")
mkdir -p "$work" || exit 2
work=$(cd "$work" && pwd)
[ -n "$src" ] || src=$work/src
mkdir -p "$src" || exit 2
src=$(cd "$src" && pwd)
IFS=, read -ra BASES <<< "$bases"
IFS=, read -ra LEVELS <<< "$levels"
IFS=, read -ra ORDERS <<< "$orders"
IFS=, read -ra KINDS <<< "$kinds"
for l in "${LEVELS[@]}" ${withs[@]+"${withs[@]#*=}"}; do
  case $l in O0|O1|O2|Os|b0) ;; *) echo "realcode: level $l?" >&2; exit 2 ;; esac
done
for o in "${ORDERS[@]}"; do case $o in eb|el) ;; *) echo "realcode: order $o?" >&2; exit 2 ;; esac; done
for k in "${KINDS[@]}"; do case $k in exe|so) ;; *) echo "realcode: kind $k?" >&2; exit 2 ;; esac; done
for b in "${BASES[@]}"; do case $b in bzip2|zlib|lua|sqlite) ;; *) echo "realcode: code base $b?" >&2; exit 2 ;; esac; done

flags="-march=mips1 -mfp32 -mno-abicalls -fno-pic"
# The baseline of --bisect: -O0 code without the two shapes whose procedure
# boundaries the conversion misplaces today (a jump table before a procedure
# that only data refers to; a call that does not return before the next
# procedure), so that a whole code base converts and one optimised object
# at a time can be tried among the others.
baseline_flags="-fno-jump-tables -fno-builtin -D__noreturn__=__cold__ -Dnoreturn=cold"

order_tools() {
  if [ "$1" = eb ]; then cc=mips-linux-gnu-gcc qemu=qemu-mips sysroot=/usr/mips-linux-gnu
  else cc=mipsel-linux-gnu-gcc qemu=qemu-mipsel sysroot=/usr/mipsel-linux-gnu; fi
}

# ---- the code bases -------------------------------------------------------
# base_def BASE sets: pkg (the source package), pkgdir (its unpacked folder,
# once fetched), lib (the library part's objects), progs (program=object
# pairs), cflags, shlibs (shared libraries besides libc.so.6 and libgcc_s,
# whose 64-bit division and conversions gcc calls as the driver links it),
# gnulibs (the same for GNU's link), and declares srcof[object]=source file.
declare -A srcof
base_def() {
  srcof=()
  case $1 in
    bzip2)
      pkg=bzip2 pkgglob='bzip2-[0-9]*'
      lib="blocksort huffman crctable randtable compress decompress bzlib"
      progs="bzip2=bzip2" cflags="-D_FILE_OFFSET_BITS=64" shlibs= gnulibs= ;;
    zlib)
      pkg=zlib pkgglob='zlib-[0-9]*'
      lib="adler32 crc32 deflate infback inffast inflate inftrees trees zutil compress uncompr gzclose gzlib gzread gzwrite"
      progs="example=example infcover=infcover minigzip=minigzip"
      cflags="-D_LARGEFILE64_SOURCE=1 -DHAVE_UNISTD_H -DHAVE_STDARG_H" shlibs= gnulibs= ;;
    lua)
      pkg=lua5.4 pkgglob='lua5.4-[0-9]*'
      lib="lapi lcode lctype ldebug ldo ldump lfunc lgc llex lmem lobject lopcodes lparser lstate lstring ltable ltm lundump lvm lzio lauxlib lbaselib lcorolib ldblib liolib lmathlib loadlib loslib lstrlib ltablib lutf8lib linit"
      progs="lua=lua" cflags="-DLUA_COMPAT_5_3 -DLUA_USE_LINUX"
      shlibs=libm.so.6 gnulibs=-lm ;;
    sqlite)
      pkg=sqlite3 pkgglob='sqlite3-[0-9]*'
      lib="sqlite3" progs="sqlite3=shell"
      cflags="-DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DHAVE_READLINE=0"
      shlibs=libm.so.6 gnulibs=-lm ;;
  esac
  pkgdir=
  local d
  for d in "$src"/$pkgglob; do [ -d "$d" ] && pkgdir=$d; done
  local o p
  case $1 in
    bzip2|lua)
      local sub=; [ "$1" = lua ] && sub=/src
      for o in $lib ${progs//*=/}; do srcof[$o]=$pkgdir$sub/$o.c; done ;;
    zlib)
      for o in $lib; do srcof[$o]=$pkgdir/$o.c; done
      for p in $progs; do srcof[${p#*=}]=$pkgdir/test/${p#*=}.c; done ;;
    sqlite)
      srcof[sqlite3]=$work/gen/sqlite/sqlite3.c srcof[shell]=$work/gen/sqlite/shell.c ;;
  esac
  objs_all="$lib"
  for p in $progs; do objs_all+=" ${p#*=}"; done
}

# Fetches a source package into $src with apt-get source (the release's own
# suite named too when the plain request fails: a security suite's index may
# list a version its pool no longer has).
fetch() {
  local b=$1
  base_def "$b"
  [ -n "$pkgdir" ] && return 0
  echo "realcode: fetching the source package $pkg into $src" >&2
  local codename= out
  codename=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
  if ! command -v apt-get > /dev/null; then
    echo "realcode: no source package for $b: there is no apt-get" >&2
    return 77
  fi
  if ! out=$(cd "$src" && apt-get source "$pkg" 2>&1); then
    if [ -n "$codename" ]; then
      out=$(cd "$src" && apt-get source -t "$codename" "$pkg" 2>&1)
    fi
  fi
  base_def "$b"
  if [ -z "$pkgdir" ]; then
    if compgen -G "$src/${pkg}_*.dsc" > /dev/null; then
      # Downloaded but not unpacked: that is a fault of this machine's set-up
      # (dpkg-source comes with dpkg-dev), not a missing source package.
      echo "realcode: $pkg was fetched but not unpacked:" >&2
      tail -3 <<< "$out" >&2
      return 2
    fi
    echo "realcode: no source package for $b: 'apt-get source $pkg' fails: $(grep -m1 '^E:' <<< "$out")" >&2
    echo "realcode: it needs the network and a deb-src entry in apt's sources (scripts/setup.sh adds one)" >&2
    return 77
  fi
  return 0
}

# SQLite's amalgamation and shell source, made by its own build from the
# package's source tree (tclsh and the host's compiler), once.
prepare_sqlite() {
  local g=$work/gen/sqlite
  [ -s "$g/sqlite3.c" ] && [ -s "$g/shell.c" ] && return 0
  command -v tclsh > /dev/null || { echo "realcode: sqlite needs tclsh (apt-get install tcl)" >&2; return 2; }
  rm -rf "$g" && mkdir -p "$g" || return 2
  echo "realcode: making SQLite's amalgamation in $g" >&2
  if ! (cd "$g" && "$pkgdir/configure" --disable-tcl --disable-readline --disable-editline > configure.log 2>&1 &&
        make -j"$jobs" sqlite3.c shell.c > make.log 2>&1); then
    echo "realcode: making SQLite's amalgamation failed (see $g)" >&2
    rm -f "$g/sqlite3.c" "$g/shell.c"
    return 2
  fi
}

# Debian's Lua takes the multiarch triplet of its module paths from a header
# that its build writes.
prepare_lua() {
  local o t
  for o in eb el; do
    t=mips-linux-gnu; [ $o = el ] && t=mipsel-linux-gnu
    mkdir -p "$work/gen/lua/$o" || return 2
    [ -f "$work/gen/lua/$o/lua5.4-deb-multiarch.h" ] ||
      printf '#define DEB_HOST_MULTIARCH "%s"\n' $t > "$work/gen/lua/$o/lua5.4-deb-multiarch.h"
  done
}

# ---- compiling --------------------------------------------------------------
# The objects of a level: O2 for telmar's, gO2 for GNU's (default flags), b0
# for the baseline.
objdir() { echo "$work/obj/$1/$2/$3"; }

# compile BASE ORDER LEVEL OBJECT: one object, kept while its source is older.
compile() {
  local b=$1 o=$2 l=$3 n=$4
  base_def "$b"; order_tools "$o"
  local d s=${srcof[$n]} inc f=$flags
  case $l in g*) l=${l#g} f= ;; b0) l=O0 f+=" $baseline_flags" ;; esac
  d=$(objdir "$b" "$o" "$3")
  [ -f "$d/$n.o" ] && [ "$d/$n.o" -nt "$s" ] && return 0
  mkdir -p "$d"
  inc=-I$(dirname "$s")
  [ "$b" = zlib ] && inc="-I$pkgdir"
  [ "$b" = lua ] && inc+=" -I$work/gen/lua/$o"
  if ! $cc -$l $f $cflags $inc -c "$s" -o "$d/$n.o.tmp" > "$d/$n.log" 2>&1; then
    echo "realcode: compiling $s at -$3 ($o) failed: $(grep -m1 'error' "$d/$n.log")" >&2
    rm -f "$d/$n.o.tmp"
    return 1
  fi
  mv "$d/$n.o.tmp" "$d/$n.o"
}

# ---- running a code base's checks ------------------------------------------
# step NAME STDIN PROGRAM ARGS...: runs ../PROGRAM (from the run folder, so
# that argv[0] is the same in every link) with its output in NAME and its
# errors in NAME.err; the exit status goes to the log.
step() {
  local name=$1 in=$2 prog=$3 st
  shift 3
  # A program that telmar refused to link: its steps are left out.
  if [ ! -e "../$prog" ]; then
    echo "$name: no program" >> ../log; echo "$name" >> ../skipped; return 1
  fi
  timeout -k 5 "$timeout_s" "$qemu" -L "$sysroot" -E LD_LIBRARY_PATH="$progdir" "../$prog" "$@" \
    < "$in" > "$name" 2> "$name.err"
  st=$?
  echo "$name: exit $st" >> ../log
  return $st
}
# same FILE1 FILE2: a self-check comparison, written to the log.
# A comparison with the output of a step that was left out is left out too.
same() {
  if grep -qsxF -e "$1" -e "$2" ../skipped; then echo "cmp $1 $2: no program" >> ../log
  elif cmp -s "$1" "$2"; then echo "cmp $1 $2: same" >> ../log
  else echo "cmp $1 $2: DIFFERENT" >> ../log; fi
}

checks_bzip2() {
  local s=$pkgdir f
  for f in sample1 sample2 sample3; do cp "$s/$f.ref" "$s/$f.bz2" .; done
  # The Makefile's "test" target.
  step sample1.rb2 sample1.ref bzip2 -1
  step sample2.rb2 sample2.ref bzip2 -2
  step sample3.rb2 sample3.ref bzip2 -3
  step sample1.tst sample1.bz2 bzip2 -d
  step sample2.tst sample2.bz2 bzip2 -d
  step sample3.tst sample3.bz2 bzip2 -ds
  for f in sample1 sample2 sample3; do same $f.bz2 $f.rb2; done
  for f in sample1 sample2 sample3; do same $f.tst $f.ref; done
  # Integrity tests of the package's archives and of the ones just made.
  step test.txt /dev/null bzip2 -tvv sample1.bz2 sample2.bz2 sample3.bz2
  step test2.txt /dev/null bzip2 -tv sample1.rb2 sample2.rb2 sample3.rb2
  # Files named on the command line: compressed at -9 in place, kept, then
  # decompressed to stdout.
  cat sample1.ref sample2.ref > big
  step keep.txt /dev/null bzip2 -9 -k big
  step big.out /dev/null bzip2 -dc big.bz2
  same big big.out
}

checks_zlib() {
  local s=$pkgdir
  step example.txt /dev/null example
  step infcover.txt /dev/null infcover
  # minigzip round trips over text and binary input, at several levels and
  # strategies (f filtered, h Huffman only, r run-length), each checked by the
# host's gzip too.
  cat "$s"/*.c "$s"/*.h > text
  cat "$s"/zlib.3.pdf "$s"/*.c > mixed
  local f m
  for f in text mixed; do
    for m in 1 6 9 9f 9h 9r; do
      if [ ${#m} = 2 ]; then step $f-$m.gz $f minigzip -${m:0:1} -${m:1}
      else step $f-$m.gz $f minigzip -$m; fi
      step $f-$m.out $f-$m.gz minigzip -d
      same $f $f-$m.out
      if grep -qsxF $f-$m.gz ../skipped; then echo "gzip -d $f-$m.gz: no program" >> ../log
      elif gzip -dc < $f-$m.gz > $f-$m.host 2> /dev/null; then same $f $f-$m.host
      else echo "gzip -d $f-$m.gz: fails" >> ../log; fi
      rm -f $f-$m.host
    done
  done
  # Files named on the command line: compressed in place, then back.
  cp text named
  step named.txt /dev/null minigzip named
  step named2.txt /dev/null minigzip -d named.gz
  same text named
}

checks_lua() {
  local t
  cp "$data"/lua/*.lua .
  for t in *.lua; do
    step "${t%.lua}.txt" /dev/null lua "$t"
  done
  step e.txt /dev/null lua -e "print(string.format('%q|%5.1f|%-4d|%x', 'a\\0b\\n\"c\"', 3.25, 7, 255))"
}

checks_sqlite() {
  local t
  cp "$data"/sql/*.sql .
  for t in *.sql; do
    # Each script over its own database file, which the next step reopens.
    step "${t%.sql}.txt" "$t" sqlite3 "${t%.sql}.db"
    step "${t%.sql}.check.txt" /dev/null sqlite3 "${t%.sql}.db" "PRAGMA integrity_check; SELECT count(*) FROM sqlite_schema;"
  done
}

# run_checks BASE ORDER DIR: the checks with the programs in DIR, in DIR/run,
# the log in DIR/log.
run_checks() {
  local b=$1 o=$2 d=$3
  order_tools "$o"
  base_def "$b"
  rm -rf "$d/run" "$d/log" "$d/skipped"
  mkdir -p "$d/run"
  (progdir=$d; cd "$d/run" && checks_$b) > /dev/null 2>&1
  # Whatever only one link's run can have (a core file from qemu) is not
  # part of the comparison.
  rm -f "$d"/run/qemu_*.core "$d"/run/core
}

# ---- linking ------------------------------------------------------------------
# objects BASE ORDER LEVEL WITHS NAMES: the object paths of NAMES at LEVEL,
# an object named in WITHS (FILE=LEVEL,...) at its own level.
objects() {
  local b=$1 o=$2 l=$3 w=$4 n lv out=
  shift 4
  for n in "$@"; do
    lv=$l
    case ",$w," in *",$n="*) lv=${w#*"$n="}; lv=${lv%%,*} ;; esac
    out+=" $(objdir "$b" "$o" "$lv")/$n.o"
  done
  echo "$out"
}

# The reference: GNU's objects of the level linked by gcc and GNU ld into a
# dynamic program, run once while its objects and the checks stay the same.
reference() {
  local b=$1 o=$2 l=${3/b0/O0}
  base_def "$b"; order_tools "$o"
  local d=$work/ref/$b.$o.$l p newest
  mkdir -p "$d"
  local libobjs; libobjs=$(objects "$b" "$o" "g$l" "" $lib)
  if [ -f "$d/log" ] && [ -f "$d/ok" ]; then
    newest=$(ls -t $libobjs $(for p in $progs; do objects "$b" "$o" "g$l" "" "${p#*=}"; done) \
      "$0" "$data"/*/* 2>/dev/null | head -1)
    [ "$d/log" -nt "$newest" ] && return 0
  fi
  rm -f "$d/ok"
  for p in $progs; do
    if ! $cc -o "$d/${p%=*}" $libobjs $(objects "$b" "$o" "g$l" "" "${p#*=}") $gnulibs \
        > "$d/link.txt" 2>&1; then
      echo "GNU ld fails: $(grep -m1 -v warning "$d/link.txt")" > "$d/result"; return 1
    fi
  done
  run_checks "$b" "$o" "$d"
  if grep -q 'DIFFERENT\|fails$' "$d/log"; then
    echo "GNU's link fails its own check: $(grep -m1 'DIFFERENT\|fails$' "$d/log")" > "$d/result"; return 1
  fi
  # A status of its own (the SQLite shell's 1 after a statement that fails
  # on purpose) is expected; a crash or a hang is not.
  if grep -q ': exit 1[2-9][0-9]$' "$d/log"; then
    echo "GNU's link: $(grep -m1 ': exit 1[2-9][0-9]$' "$d/log")" > "$d/result"; return 1
  fi
  echo "runs right" > "$d/result"
  touch "$d/ok"
}

signame() {
  case $1 in
    124|137) echo "hangs (killed after ${timeout_s}s)" ;;
    132) echo "SIGILL" ;; 133) echo "SIGTRAP" ;; 134) echo "SIGABRT" ;; 135) echo "SIGBUS" ;;
    136) echo "SIGFPE" ;; 139) echo "SIGSEGV" ;;
    *) echo "exits $1" ;;
  esac
}

# One telmar link; status 1 with no usable output (none, or one left not
# executable, as after unresolved symbols) is a refusal.  Prints nothing and
# returns 0 when the output was written.
tlink() {
  local out=$1 txt=$2 st msg
  shift 2
  rm -f "$out"
  # In the output's folder: a shared object's link keeps so_locations there.
  (cd "$(dirname "$out")" && "$telmar" "$@") > "$txt" 2>&1
  st=$?
  # The sanitizers end a program with status 1 too.
  if grep -q 'ERROR: AddressSanitizer\|runtime error:' "$txt"; then
    echo "WRONG: link of $(basename "$out"): $(grep -m1 'ERROR: AddressSanitizer\|runtime error:' "$txt")"
    return 1
  fi
  # Not the notes that every link of gcc's objects prints.
  msg=$(grep -v '^/.*:$\|INFO:.*NON-QUICKSTART\|^Warning: .*but defined as\|does not have gp tables' "$txt" |
    head -3 | tr '\n' ' ' | sed "s| *\$||; s|$work/obj/||g")
  if [ $st = 0 ] && [ -s "$out" ]; then return 0; fi
  if [ $st = 1 ] && [ ! -x "$out" ]; then echo "refused: $(basename "$out"): $msg"; rm -f "$out"; return 1; fi
  if [ $st = 0 ]; then echo "WRONG: link of $(basename "$out"): status 0, no output"; return 1; fi
  echo "WRONG: link of $(basename "$out"): status $st$([ -e "$out" ] && echo ', output left'): $msg"
  return 1
}

# cell BASE ORDER LEVEL KIND [WITHS]: telmar's link, its run and the result.
cell() {
  local b=$1 o=$2 l=$3 k=$4 w=${5:-}
  base_def "$b"; order_tools "$o"
  local tag=$b.$o.$l.$k${w:++${w//[=,]/-}}
  local d=$work/cell/$tag ref=$work/ref/$b.$o.${l/b0/O0} p r start=$sysroot/lib
  rm -rf "$d" && mkdir -p "$d"
  local libs="$start/libc.so.6 $start/libgcc_s.so.1" s
  for s in $shlibs; do libs+=" $start/$s"; done
  if [ "$(cat "$ref/result" 2>/dev/null)" != "runs right" ]; then
    echo "no reference: $(cat "$ref/result" 2>/dev/null)" > "$d/result"; return
  fi
  local libobjs; libobjs=$(objects "$b" "$o" "$l" "$w" $lib)
  if [ "$k" = so ]; then
    r=$(tlink "$d/lib$b.so" "$d/lib.txt" -elf -shared -soname "lib$b.so" -o "$d/lib$b.so" $libobjs) ||
      { echo "$r" > "$d/result"; return; }
    libobjs=$d/lib$b.so
  fi
  # Each program; one that is refused leaves the others' checks to run.
  local refused= linked=0
  for p in $progs; do
    if ! r=$(tlink "$d/${p%=*}" "$d/link-${p%=*}.txt" -elf -I /lib/ld.so.1 -e __start -o "$d/${p%=*}" \
        "$work/obj/dynstart.$o.o" $libobjs $(objects "$b" "$o" "$l" "$w" "${p#*=}") $libs); then
      case $r in
        refused:*) refused+="${refused:+; }${r#refused: }"; continue ;;
        *) echo "$r" > "$d/result"; return ;;
      esac
    fi
    linked=$((linked + 1))
    if grep -q 'assertion' "$d/link-${p%=*}.txt"; then
      echo "WRONG: link of ${p%=*}: $(grep -m1 'assertion' "$d/link-${p%=*}.txt")" > "$d/result"
      return
    fi
    # In a shared-object cell the program must take the code base from it.
    if [ "$k" = so ] && ! mips-linux-gnu-readelf -d "$d/${p%=*}" | grep -q "Shared library: \[lib$b.so\]"; then
      echo "WRONG: ${p%=*} has no DT_NEEDED lib$b.so" > "$d/result"; return
    fi
  done
  if [ $linked = 0 ]; then echo "refused: $refused" > "$d/result"; return; fi
  run_checks "$b" "$o" "$d"
  # The first step whose status differs (both runs take the same steps, in
  # the same order; those of a refused program are left out), else the
  # first file that differs.
  local how= line gline skipped=" "
  while IFS=$'\t' read -r line gline; do
    case $line in *": no program") skipped+="${line%%: no program} "; continue ;; esac
    if [ "$line" != "$gline" ]; then
      case $line in
        "") how="the checks stop early" ;;
        *": exit "*) how="${line%%: exit*}: $(signame "${line##* }") (GNU's: exit ${gline##* })" ;;
        *) how="$line" ;;
      esac
      break
    fi
  done < <(paste "$d/log" "$ref/log")
  [ -z "$how" ] && [ "$(wc -l < "$d/log")" != "$(wc -l < "$ref/log")" ] && how="the checks go on too long"
  if [ -z "$how" ]; then
    local f
    for f in "$ref"/run/*; do
      f=$(basename "$f")
      case $skipped in *" ${f%.err} "*) continue ;; esac
      # A refused program's files (those it writes of its own accord) are
      # missing.
      [ -n "$refused" ] && [ ! -e "$d/run/$f" ] && continue
      if ! cmp -s "$ref/run/$f" "$d/run/$f"; then
        if [ -f "$d/run/$f" ]; then
          how="$f differs$(cmp "$ref/run/$f" "$d/run/$f" 2>/dev/null | sed -n 's/.*differ: \(.*\)/ at \1/p')"
        else how="no $f"; fi
        break
      fi
    done
  fi
  if [ -z "$how" ]; then
    local extra
    extra=$(cd "$d/run" && ls | while read -r f; do [ -e "$ref/run/$f" ] || echo "$f"; done | head -1)
    [ -n "$extra" ] && how="an extra file $extra"
  fi
  if [ -n "$how" ]; then echo "WRONG: $how${refused:+ (refused: $refused)}" > "$d/result"
  elif [ -n "$refused" ]; then echo "refused: $refused" > "$d/result"
  else echo "runs right" > "$d/result"; fi
}

# ---- a pool of at most $jobs processes -----------------------------------------
pool_run() {
  # Each argument is one command line (words separated by spaces).
  local running=0 failed=0 cmd
  for cmd in "$@"; do
    if ((running >= jobs)); then wait -n || failed=1; running=$((running - 1)); fi
    $cmd &
    running=$((running + 1))
  done
  while ((running > 0)); do wait -n || failed=1; running=$((running - 1)); done
  return $failed
}

# ---- the matrix -------------------------------------------------------------------
for b in "${BASES[@]}"; do
  fetch "$b"; st=$?
  [ $st = 0 ] || exit $st
  [ "$b" = sqlite ] && { prepare_sqlite || exit 2; }
  [ "$b" = lua ] && { prepare_lua || exit 2; }
done

mkdir -p "$work/obj"
for o in "${ORDERS[@]}"; do
  order_tools "$o"
  if ! [ -f "$work/obj/dynstart.$o.o" ] || [ "$root/link/tests/gccfx/dynstart.S" -nt "$work/obj/dynstart.$o.o" ]; then
    $cc $flags -c "$root/link/tests/gccfx/dynstart.S" -o "$work/obj/dynstart.$o.o" || exit 2
  fi
done

# Every (level, with) set the cells need: the cell's own and, for --bisect,
# -O0.
wlist=$(IFS=,; echo "${withs[*]}")
needed_levels=("${LEVELS[@]}")
((bisect)) && needed_levels+=(b0)
declare -a jobs_c=()
for b in "${BASES[@]}"; do
  base_def "$b"
  for o in "${ORDERS[@]}"; do
    for l in $(printf '%s\n' "${needed_levels[@]}" ${withs[@]+$(printf '%s\n' "${withs[@]}" | sed 's/.*=//')} \
               $(printf 'g%s\n' "${needed_levels[@]/b0/O0}") | sort -u); do
      for n in $objs_all; do
        d=$(objdir "$b" "$o" "$l")
        [ -f "$d/$n.o" ] && [ "$d/$n.o" -nt "${srcof[$n]}" ] || jobs_c+=("compile $b $o $l $n")
      done
    done
  done
done
# The big objects first, so that they do not come last alone.
if ((${#jobs_c[@]})); then
  echo "realcode: compiling ${#jobs_c[@]} objects" >&2
  mapfile -t jobs_c < <(printf '%s\n' "${jobs_c[@]}" | awk '{print ($5=="sqlite3"?0:1) " " $0}' | sort -s -k1,1n | cut -d' ' -f2-)
  pool_run "${jobs_c[@]}" || { echo "realcode: some objects did not compile" >&2; exit 2; }
fi

declare -a jobs_r=() jobs_t=()
for b in "${BASES[@]}"; do
  for o in "${ORDERS[@]}"; do
    for l in "${LEVELS[@]}"; do
      # b0 shares -O0's reference: one job for both.
      r="reference $b $o ${l/b0/O0}"
      [[ " ${jobs_r[*]} " == *" $r "* ]] || jobs_r+=("$r")
      for k in "${KINDS[@]}"; do jobs_t+=("cell $b $o $l $k $wlist"); done
    done
  done
done
echo "realcode: GNU's links and runs (${#jobs_r[@]}), then telmar's (${#jobs_t[@]})" >&2
pool_run "${jobs_r[@]}"
pool_run "${jobs_t[@]}"

result_of() { cat "$work/cell/$1.$2.$3.$4${wlist:++${wlist//[=,]/-}}/result" 2>/dev/null || echo "no result"; }
short() {
  case $1 in
    "runs right") echo right ;; refused:*) echo REFUSED ;; WRONG:*) echo WRONG ;; *) echo "?" ;;
  esac
}

# The table, then the cells that are not right.
all_right=1
printf '%-8s %-5s' "base" "level"
for o in "${ORDERS[@]}"; do for k in "${KINDS[@]}"; do printf ' %-9s' "$o $k"; done; done
echo
for b in "${BASES[@]}"; do
  for l in "${LEVELS[@]}"; do
    printf '%-8s %-5s' "$b" "-$l${wlist:+ +$wlist}"
    for o in "${ORDERS[@]}"; do for k in "${KINDS[@]}"; do
      printf ' %-9s' "$(short "$(result_of "$b" "$o" "$l" "$k")")"
    done; done
    echo
  done
done
[ -n "$results_file" ] && : > "$results_file"
first=1
for b in "${BASES[@]}"; do for l in "${LEVELS[@]}"; do for o in "${ORDERS[@]}"; do for k in "${KINDS[@]}"; do
  r=$(result_of "$b" "$o" "$l" "$k")
  [ -n "$results_file" ] && echo "$b -$l $o $k $r" >> "$results_file"
  [ "$r" = "runs right" ] && continue
  all_right=0
  ((first)) && { echo; echo "Cells that do not run right:"; first=0; }
  echo "  $b -$l $o $k: $r"
done; done; done; done

# Which objects alone, at the failing cell's level with the others at the
# baseline level, make the cell fail.
if ((bisect)) && ((all_right == 0)); then
  declare -a failing=() jb=() jo=()
  declare -A base_cells=()
  for b in "${BASES[@]}"; do for l in "${LEVELS[@]}"; do for o in "${ORDERS[@]}"; do for k in "${KINDS[@]}"; do
    [ "$(result_of "$b" "$o" "$l" "$k")" = "runs right" ] && continue
    failing+=("$b $o $l $k")
    base_cells["$b $o $k"]=1
  done; done; done; done
  for c in "${!base_cells[@]}"; do
    set -- $c
    [[ " ${jb[*]} " == *" reference $1 $2 O0 "* ]] || jb+=("reference $1 $2 O0")
  done
  pool_run "${jb[@]}"
  jb=()
  for c in "${!base_cells[@]}"; do
    set -- $c
    jb+=("cell $1 $2 b0 $3")
  done
  pool_run "${jb[@]}"
  # A baseline with a refused program still tells the other programs' faults.
  usable() { case $1 in "runs right"|refused:*) return 0 ;; esac; return 1; }
  # A result without its paths, to compare with the baseline's.
  bare() { sed 's|/[^ ]*/||g' <<< "$1"; }
  for c in "${failing[@]}"; do
    set -- $c
    usable "$(cat "$work/cell/$1.$2.b0.$4/result")" || continue
    [ "$3" = b0 ] && continue
    base_def "$1"
    for n in $objs_all; do jo+=("cell $1 $2 b0 $4 $n=$3"); done
  done
  pool_run "${jo[@]}"
  for c in "${failing[@]}"; do
    set -- $c
    echo
    rb=$(cat "$work/cell/$1.$2.b0.$4/result")
    if ! usable "$rb"; then
      echo "bisect $1 -$3 $2 $4: the baseline b0 is not right ($rb)"; continue
    fi
    echo "bisect $1 -$3 $2 $4: each object alone at -$3, the others at b0${rb/runs right/}:"
    base_def "$1"
    local_any=0
    for n in $objs_all; do
      r=$(cat "$work/cell/$1.$2.b0.$4+$n-$3/result" 2>/dev/null || echo "no result")
      [ "$(bare "$r")" = "$(bare "$rb")" ] || { echo "  $n.o: $r"; local_any=1; }
    done
    if ((local_any == 0)); then
      if [ "$(bare "$(result_of "$1" "$2" "$3" "$4")")" = "$(bare "$rb")" ]; then echo "  none: the cell fails as the baseline does"
      else echo "  none alone (the fault needs two or more of them)"; fi
    fi
  done
fi

((all_right)) && exit 0
exit 1
