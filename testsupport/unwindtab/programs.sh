# The programs of the unwind table: program NAME sets lang (c, c++), base
# (the sources progs/BASE_main.* and progs/BASE_lib.*) and cflags (what the
# compilations and GNU ld's link take besides the level and the conversion's
# flags); false for an unknown name.  PROGRAMS lists them in table order.
PROGRAMS="backtrace pthread_exit pthread_cancel throw rtti inline static cross"
program() {
  case $1 in
    backtrace) lang=c base=backtrace cflags=-funwind-tables ;;
    pthread_exit) lang=c base=cleanup cflags="-fexceptions -pthread -DHOW=0" ;;
    pthread_cancel) lang=c base=cleanup cflags="-fexceptions -pthread -DHOW=1" ;;
    throw) lang=c++ base=throw cflags= ;;
    rtti) lang=c++ base=rtti cflags= ;;
    inline) lang=c++ base=inline cflags= ;;
    static) lang=c++ base=static cflags= ;;
    cross) lang=c++ base=cross cflags= ;;
    *) return 1 ;;
  esac
}
