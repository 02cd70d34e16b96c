// The ELF hash table: the output's is built here as host words and written
// by the dynamic sections; a linked shared object's is only ever read
// through libobj, whose chain walk stops on a damaged table.
#include "elfhash.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diag.h"
#include "globals.h"
#include "libobj/obj.h"

uint32_t *pelfhashtab = nullptr;
uint32_t *pchain = nullptr;

namespace {

uint32_t nchain = 0;    // symbols entered so far: the next index
obj *hash_obj = nullptr;  // a shared object whose table is current

uint32_t nbucket() { return pelfhashtab ? pelfhashtab[0] : 0; }
uint32_t &bucket(uint32_t b) { return pelfhashtab[2 + b]; }

[[noreturn]] void stop(const char *fmt, const char *name) {
  std::printf(fmt, name);
  std::fflush(stdout);
  telmar_exit(1);
}

struct Wanted {
  const char *name;
  sym_name_fn get_name;
};

int same_name(obj *, uint32_t k, void *arg) {
  auto *w = static_cast<Wanted *>(arg);
  const char *p = w->get_name(k);
  TELMAR_ASSERT(p);
  return std::strcmp(p, w->name) == 0;
}

uint32_t lookup(const char *name, uint32_t hash, sym_name_fn get_name) {
  Wanted w{name, get_name};
  if (hash_obj) {
    long k = obj_hash_walk(hash_obj, hash, same_name, &w);
    // A chain that leaves its table or loops is a damaged file, not a miss.
    if (k < 0) {
      const char *path = obj_path(hash_obj);
      error(1, "Object file format error in: %s: hash chain outside its table\n",
            path ? path : "shared object");
    }
    return k > 0 ? uint32_t(k) : 0;
  }
  uint32_t nb = nbucket();
  if (nb == 0) return 0;
  uint32_t nsym = pelfhashtab[1];
  uint32_t i = bucket(hash % nb);
  // The table is our own, but a walk is still held to its length.
  for (uint32_t steps = 0; i != 0 && i < nsym && steps < nsym; ++steps) {
    if (same_name(nullptr, i, &w)) return i;
    i = pchain[i];
  }
  return 0;
}

}  // namespace

uint32_t powerof2(uint32_t n) {
  uint32_t p = 1;
  while (p < n && p < 0x80000000u) p <<= 1;
  return p;
}

uint32_t elfhashinit(uint32_t nchain_words, uint32_t nbucket_count) {
  uint64_t words = uint64_t(nbucket_count) + nchain_words + 2;
  std::free(pelfhashtab);
  pelfhashtab = nullptr;
  // The size in bytes must fit the 32-bit answer.
  if (words * 4 <= 0xffffffffu) pelfhashtab = static_cast<uint32_t *>(std::calloc(words, 4));
  if (!pelfhashtab) stop("%s", "failed in malloc\n");
  pelfhashtab[0] = nbucket_count;
  pelfhashtab[1] = nchain_words;
  pchain = pelfhashtab + 2 + nbucket_count;
  nchain = 0;
  hash_obj = nullptr;
  return uint32_t(words * 4);
}

uint32_t elfhashmod(const char *name) {
  uint32_t nb = hash_obj ? obj_nbucket(hash_obj) : nbucket();
  return nb ? elfhash(name) % nb : 0;
}

void elfhashmake(const char *name, sym_name_fn get_name) {
  TELMAR_ASSERT(pelfhashtab && !hash_obj && nbucket() != 0 && nchain < pelfhashtab[1]);
  uint32_t i = nchain;
  uint32_t &head = bucket(elfhashmod(name));
  if (head == 0) {
    head = i;
  } else {
    uint32_t last = head;
    for (uint32_t k = pchain[head]; k != 0; k = pchain[k]) {
      const char *p = get_name(k);
      TELMAR_ASSERT(p);
      if (std::strcmp(p, name) == 0) stop("Error: %s already in\n", name);
      last = k;
    }
    pchain[last] = i;
  }
  pchain[i] = 0;
  nchain = i + 1;
}

uint32_t elflookup(const char *name, sym_name_fn get_name) {
  return lookup(name, elfhash(name), get_name);
}

uint32_t hashlookup(const char *name, uint32_t hash, sym_name_fn get_name) {
  return lookup(name, hash, get_name);
}

void dump_hash() {
  if (!pelfhashtab) return;
  uint32_t nb = pelfhashtab[0], nc = pelfhashtab[1];
  std::printf("size of Hash: %d, num of sym %d\nBUC:\n", int(nb), int(nc));
  for (uint32_t b = 0; b < nb; ++b) std::printf("bucket[%d] = %d\n", int(b), int(bucket(b)));
  std::printf("CHAIN:\n");
  for (uint32_t c = 0; c < nc; ++c) std::printf("chain[%d] = %d\n", int(c), int(pchain[c]));
}

void elfhash_select(obj *o) { hash_obj = o; }

void reset_elfhash() {
  std::free(pelfhashtab);
  pelfhashtab = pchain = nullptr;
  nchain = 0;
  hash_obj = nullptr;
}
