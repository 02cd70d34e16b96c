/* Every atomic form gcc -march=mips1 writes as ll/sc loops and sync inside
   ".set mips2": read-modify-write of 8, 16 and 32 bits in each memory
   order, exchange, compare-exchange strong and weak (both outcomes),
   test-and-set and clear, the __sync builtins, fences, atomic loads and
   stores of each order; on globals (whose low halves the ll and sc carry),
   on static data, through pointers and on a local of the frame. */
#include <stdatomic.h>
#include <stdint.h>

int32_t g32 = 100;
int16_t g16 = -7;
int8_t g8 = 3;
static uint32_t s32 = 0x1234;
static uint8_t s8 = 0x81;
_Atomic int a_int = 5;
_Atomic short a_short = 9;
_Atomic unsigned char a_uchar = 200;
atomic_flag flag = ATOMIC_FLAG_INIT;
static unsigned char lock_byte;

#define MIX(h, v) ((h) = (h) * 31u + (uint32_t)(v))

uint32_t rmw32(int v) {
  uint32_t h = 0;
  MIX(h, __atomic_fetch_add(&g32, v, __ATOMIC_RELAXED));
  MIX(h, __atomic_fetch_sub(&g32, 3, __ATOMIC_ACQUIRE));
  MIX(h, __atomic_fetch_and(&g32, 0x7ff, __ATOMIC_RELEASE));
  MIX(h, __atomic_fetch_or(&g32, v << 12, __ATOMIC_ACQ_REL));
  MIX(h, __atomic_fetch_xor(&g32, 0x5a5a, __ATOMIC_SEQ_CST));
  MIX(h, __atomic_fetch_nand(&g32, 0xf0f0f0, __ATOMIC_SEQ_CST));
  MIX(h, __atomic_add_fetch(&s32, v, __ATOMIC_SEQ_CST));
  MIX(h, __atomic_sub_fetch(&s32, 1, __ATOMIC_RELAXED));
  MIX(h, __atomic_and_fetch(&s32, 0xff0f, __ATOMIC_ACQ_REL));
  MIX(h, __atomic_or_fetch(&s32, 0x10000, __ATOMIC_RELEASE));
  MIX(h, __atomic_xor_fetch(&s32, v, __ATOMIC_ACQUIRE));
  MIX(h, __atomic_nand_fetch(&s32, 0x3333, __ATOMIC_RELAXED));
  MIX(h, g32);
  MIX(h, s32);
  return h;
}

uint32_t rmw16(int v) {
  uint32_t h = 0;
  MIX(h, __atomic_fetch_add(&g16, v, __ATOMIC_RELAXED));
  MIX(h, __atomic_fetch_sub(&g16, 1000, __ATOMIC_SEQ_CST));
  MIX(h, __atomic_fetch_and(&g16, 0x7ff3, __ATOMIC_ACQUIRE));
  MIX(h, __atomic_fetch_or(&g16, 0x8000, __ATOMIC_RELEASE));
  MIX(h, __atomic_fetch_xor(&g16, v, __ATOMIC_ACQ_REL));
  MIX(h, __atomic_fetch_nand(&g16, 0x0ff0, __ATOMIC_SEQ_CST));
  MIX(h, __atomic_exchange_n(&g16, (int16_t)(v * 3), __ATOMIC_SEQ_CST));
  MIX(h, atomic_fetch_add(&a_short, 2));
  MIX(h, atomic_fetch_sub_explicit(&a_short, 5, memory_order_relaxed));
  MIX(h, g16);
  MIX(h, a_short);
  return h;
}

uint32_t rmw8(int v) {
  uint32_t h = 0;
  MIX(h, __atomic_fetch_add(&g8, v, __ATOMIC_SEQ_CST));
  MIX(h, __atomic_fetch_sub(&g8, 100, __ATOMIC_RELAXED));
  MIX(h, __atomic_fetch_and(&s8, 0xf7, __ATOMIC_ACQ_REL));
  MIX(h, __atomic_fetch_or(&s8, 0x30, __ATOMIC_ACQUIRE));
  MIX(h, __atomic_fetch_xor(&g8, 0x55, __ATOMIC_RELEASE));
  MIX(h, __atomic_fetch_nand(&s8, 0x0f, __ATOMIC_SEQ_CST));
  MIX(h, __atomic_exchange_n(&g8, (int8_t)v, __ATOMIC_ACQUIRE));
  MIX(h, atomic_fetch_or(&a_uchar, 0x0f));
  MIX(h, atomic_exchange(&a_uchar, 17));
  MIX(h, g8);
  MIX(h, s8);
  MIX(h, a_uchar);
  return h;
}

uint32_t exchanges(int v) {
  uint32_t h = 0;
  int32_t e32 = 100;
  int16_t e16 = 1;
  int8_t e8 = 9;
  MIX(h, __atomic_exchange_n(&g32, v, __ATOMIC_RELAXED));
  MIX(h, __atomic_exchange_n(&g32, 77, __ATOMIC_SEQ_CST));
  /* strong and weak, each once failing and once succeeding */
  MIX(h, __atomic_compare_exchange_n(&g32, &e32, 5, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST));
  MIX(h, e32);
  MIX(h, __atomic_compare_exchange_n(&g32, &e32, 6, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE));
  MIX(h, e32);
  while (!__atomic_compare_exchange_n(&g32, &e32, e32 + v, 1, __ATOMIC_RELEASE, __ATOMIC_RELAXED)) MIX(h, e32);
  MIX(h, __atomic_compare_exchange_n(&g16, &e16, 300, 0, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED));
  MIX(h, e16);
  MIX(h, __atomic_compare_exchange_n(&g16, &e16, 301, 1, __ATOMIC_ACQUIRE, __ATOMIC_ACQUIRE) ||
             __atomic_compare_exchange_n(&g16, &e16, 302, 1, __ATOMIC_ACQUIRE, __ATOMIC_ACQUIRE));
  MIX(h, e16);
  MIX(h, __atomic_compare_exchange_n(&g8, &e8, 4, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST));
  MIX(h, e8);
  MIX(h, __atomic_compare_exchange_n(&g8, &e8, 4, 0, __ATOMIC_RELAXED, __ATOMIC_RELAXED));
  MIX(h, e8);
  {
    int expect = 5;
    MIX(h, atomic_compare_exchange_strong(&a_int, &expect, 50));
    MIX(h, atomic_compare_exchange_weak_explicit(&a_int, &expect, 51, memory_order_acq_rel,
                                                 memory_order_acquire));
    MIX(h, expect);
  }
  MIX(h, g32);
  MIX(h, g16);
  MIX(h, g8);
  return h;
}

uint32_t flags(void) {
  uint32_t h = 0;
  MIX(h, atomic_flag_test_and_set(&flag));
  MIX(h, atomic_flag_test_and_set_explicit(&flag, memory_order_acquire));
  atomic_flag_clear_explicit(&flag, memory_order_release);
  MIX(h, __atomic_test_and_set(&lock_byte, __ATOMIC_SEQ_CST));
  MIX(h, __atomic_test_and_set(&lock_byte, __ATOMIC_RELAXED));
  __atomic_clear(&lock_byte, __ATOMIC_SEQ_CST);
  MIX(h, __atomic_test_and_set(&lock_byte, __ATOMIC_ACQUIRE));
  __atomic_clear(&lock_byte, __ATOMIC_RELAXED);
  MIX(h, lock_byte);
  return h;
}

uint32_t syncs(int v) {
  uint32_t h = 0;
  MIX(h, __sync_fetch_and_add(&g32, v));
  MIX(h, __sync_sub_and_fetch(&g32, 2));
  MIX(h, __sync_fetch_and_or(&g16, 0x100));
  MIX(h, __sync_and_and_fetch(&g8, 0x3f));
  MIX(h, __sync_fetch_and_xor(&s32, 0xffff));
  MIX(h, __sync_nand_and_fetch(&s8, 0x21));
  MIX(h, __sync_val_compare_and_swap(&g32, g32, 4242));
  MIX(h, __sync_val_compare_and_swap(&g16, 1, 2));
  MIX(h, __sync_bool_compare_and_swap(&g8, g8, -5));
  MIX(h, __sync_bool_compare_and_swap(&s32, 1, 2));
  MIX(h, __sync_lock_test_and_set(&lock_byte, 1));
  MIX(h, __sync_lock_test_and_set(&g32, 99));
  __sync_lock_release(&lock_byte);
  __sync_synchronize();
  MIX(h, lock_byte);
  MIX(h, g32);
  return h;
}

uint32_t orders(int v) {
  uint32_t h = 0;
  MIX(h, __atomic_load_n(&g32, __ATOMIC_RELAXED));
  MIX(h, __atomic_load_n(&g16, __ATOMIC_ACQUIRE));
  MIX(h, __atomic_load_n(&g8, __ATOMIC_CONSUME));
  MIX(h, __atomic_load_n(&s32, __ATOMIC_SEQ_CST));
  __atomic_store_n(&g32, v, __ATOMIC_RELAXED);
  __atomic_store_n(&g16, (int16_t)v, __ATOMIC_RELEASE);
  __atomic_store_n(&g8, (int8_t)v, __ATOMIC_SEQ_CST);
  atomic_store(&a_int, v + 1);
  MIX(h, atomic_load(&a_int));
  MIX(h, atomic_load_explicit(&a_short, memory_order_acquire));
  __atomic_thread_fence(__ATOMIC_ACQUIRE);
  __atomic_thread_fence(__ATOMIC_RELEASE);
  __atomic_thread_fence(__ATOMIC_ACQ_REL);
  __atomic_thread_fence(__ATOMIC_SEQ_CST);
  __atomic_signal_fence(__ATOMIC_SEQ_CST);
  atomic_thread_fence(memory_order_seq_cst);
  MIX(h, g32 + g16 + g8);
  return h;
}

/* A local whose address the atomics take: ll and sc through sp. */
uint32_t on_stack(int v) {
  uint32_t h = 0;
  int32_t local = v;
  int16_t half = (int16_t)v;
  int32_t *p = &local;
  MIX(h, __atomic_fetch_add(&local, 9, __ATOMIC_SEQ_CST));
  MIX(h, __atomic_exchange_n(p, local * 2, __ATOMIC_ACQ_REL));
  MIX(h, __atomic_fetch_or(&half, 0x40, __ATOMIC_RELAXED));
  MIX(h, __sync_val_compare_and_swap(&local, local, 12));
  MIX(h, local);
  MIX(h, half);
  return h;
}

/* A counter shared through a pointer, in a loop (a reference count). */
int refcount(int *count, int times) {
  int last = 0;
  for (int k = 0; k < times; ++k) last = __atomic_add_fetch(count, 1, __ATOMIC_ACQ_REL);
  for (int k = 0; k < times / 2; ++k)
    if (__atomic_sub_fetch(count, 1, __ATOMIC_RELEASE) == 0) return -1;
  return last * 1000 + *count;
}

/* Where gcc leaves the filling of delay slots to the assembler (a
   procedure with an asm, here the signal fence's), a pointer loaded from
   the frame right before ".set mips2" is the base of the ll that follows
   at once, with no nop between (-O0): MIPS II waits for the load. */
uint32_t fence_mix;
static void note(uint32_t v) { fence_mix = fence_mix * 16777619u ^ v; }
uint32_t fenced(uint32_t *p, int n) {
  for (int i = 0; i < n; ++i) {
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    note(__atomic_fetch_add(p, fence_mix >> 10, __ATOMIC_RELAXED));
    if (i & 1) note((uint32_t)__atomic_exchange_n((uint8_t *)p + 1, (uint8_t)i, __ATOMIC_SEQ_CST));
  }
  return fence_mix ^ *p;
}
