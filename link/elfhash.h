// The ELF hash table of a dynamic output (.hash), and name look-up through
// it or through the table of a linked shared object.
#pragma once

#include <cstdint>

struct obj;

// The output's table as host words: nbucket, nchain, the buckets, the chains.
extern uint32_t *pelfhashtab;
extern uint32_t *pchain;

// The name of a symbol index of the current table, null when it has none.
using sym_name_fn = const char *(*)(uint32_t index);

// The smallest power of two not below n (1 for 0): the bucket count.
uint32_t powerof2(uint32_t n);
// A zeroed table for nchain symbols in nbucket buckets becomes current;
// returns its size in bytes.
uint32_t elfhashinit(uint32_t nchain, uint32_t nbucket);
uint32_t elfhashmod(const char *name);
// Enters the next symbol index under `name`, at the end of its bucket's
// chain; get_name names the symbols already entered.
void elfhashmake(const char *name, sym_name_fn get_name);
// The index of the symbol called `name`, 0 when there is none.
uint32_t elflookup(const char *name, sym_name_fn get_name);
uint32_t hashlookup(const char *name, uint32_t hash, sym_name_fn get_name);
void dump_hash();

// Makes a linked shared object's own .hash the current table (read through
// the object's bounds-checked accessors), or with null the output's again.
void elfhash_select(obj *o);
void reset_elfhash();
