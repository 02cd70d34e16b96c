# shellcheck shell=bash
# The programs of the unwind table: program NAME sets lang (c, c++), base
# (the sources progs/BASE_main.* and progs/BASE_lib.*) and cflags (what the
# compilations and GNU ld's link take besides the level and the conversion's
# flags) and expect (right: every cell runs as GNU ld's link does; refused:
# telmar refuses it for a stated limit); false for an unknown name.  PROGRAMS lists them in table order.
PROGRAMS="backtrace pthread_exit pthread_cancel throw rtti inline static cross global_ctor"
program() {
  expect=right
  case $1 in
    backtrace) lang=c base=backtrace cflags=-funwind-tables ;;
    pthread_exit) lang=c base=cleanup cflags="-fexceptions -pthread -DHOW=0" ;;
    pthread_cancel) lang=c base=cleanup cflags="-fexceptions -pthread -DHOW=1" ;;
    throw) lang=c++ base=throw cflags='' ;;
    rtti) lang=c++ base=rtti cflags='' ;;
    inline) lang=c++ base=inline cflags='' ;;
    static) lang=c++ base=static cflags='' ;;
    cross) lang=c++ base=cross cflags='' ;;
    # A global constructor: .init_array, which the link refuses (stated).
    global_ctor) lang=c++ base=global_ctor cflags='' expect=refused ;;
    *) return 1 ;;
  esac
}
