// Rescheduling of converted text: basic blocks cut at branches, targets and
// procedure entries, each rescheduled or stripped of needless nops, gp entry
// sequences and branches with their delay slots kept in place, branch
// offsets repaired, and the map of where every converted word went.
#pragma once

#include <cstdint>
#include <vector>

#include "conv_records.h"

struct obj_file;

// The file-header flag of an object whose code must keep its order.
constexpr uint16_t F_NO_REORG = 0x4000;

// 1 when -noro named the object (by its name or, in an archive, its member name).
int force_noreorg(const obj_file *o);

// Reschedules the converted text of a text section (s->raw, s_size + extra
// bytes).  Returns the new text (malloc'd, target order) and its word count
// through out_words, with s->newmap set; or null when the text is left as it
// is (s->newmap none).  With `schedule` clear, blocks are only stripped of
// needless nops.
unsigned char *newreorg_obj(conv_section *s, int *out_words, int schedule);

// Moves each input instruction's new address in map (size bytes of input
// text, plus the entry after the last) to its rescheduled place.  Given the
// words newmap holds (`words`), the entry after the last becomes the new
// text's last word, as it was before: the word the scheduler put last, when
// the input's last one was dropped or moved up.
void adjustmap(uint32_t *map, uint32_t start, int32_t size, const int32_t *newmap, int32_t words = 0);

// j, jal, jr, jalr, syscall, break and every pc-relative branch.
bool is_br_or_jp(uint32_t w);

// Marks block leaders of a text (its targets, the words after delay slots,
// syscall and break) and returns the text's hash; not used by the link.
uint32_t find_jmp_label(const uint32_t *text, int count, uint32_t text_start_words,
                        std::vector<bool> &label);
// Marks the words of a text that a jump table's entries point at.
void find_table_label(const uint32_t *table, int count, uint32_t text_start, int text_count,
                      std::vector<bool> &label);
// "\t%4d\t%s\n" per word: its map entry and its disassembly.
void debug_print_inst(const uint32_t *text, int from, int to, uint32_t address, const int32_t *map);

// The block helpers, for tests.  outbb is the output so far (accum words);
// each returns the words it appended.
int reorg_bb(const uint32_t *text, int from, int to, uint32_t address, int32_t *map, int32_t map_base,
             int schedule, uint32_t *out);
int remove_nop(const uint32_t *text, int from, int to, int count, uint32_t address, int32_t *map,
               int32_t map_base, uint32_t *outbb, int accum);
int arch_analomy(uint32_t *block, int count);
void undoarch_analomy(uint32_t *block, int count);
