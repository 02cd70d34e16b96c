// Spill temporaries: frame slots that hold a register's value when the
// register manager must take the register and no other of its class is
// free.
//
// A procedure's temporaries are numbered from 1 within one generation of
// its code; the number goes into the `temp` field of the node whose value
// the temporary holds (0 there means none), so at most 255 temporaries fit
// in one generation.  A released temporary is reused for a later spill of
// exactly the same size.  The area's size is known only after the procedure
// has been generated once; code selection then reserves it in the frame and
// generates the procedure again with the temporaries at their final offsets.
#pragma once

#include <cstdint>

struct temp_rec {
  uint8_t index;    // number within the procedure, from 1
  uint16_t usage;   // uses of the spilled value still to come
  bool free;        // may be reused
  int32_t size;     // bytes: 4, 8 or 16
  int32_t offset;   // in the frame's own numbering (see frame_offset1)
  temp_rec *next;   // next older record
};

// The temporaries of this generation, newest first.
extern temp_rec *temps;
extern uint8_t current_temp_index;  // index of the next new temporary
extern int32_t temps_offset;        // offset of the next new temporary

// Starts a generation: an empty list numbered from 1.  temps_offset is left
// as it is.  Records of earlier generations are recycled, not freed.
void init_temps();
// Forgets every record and restores the start-up state (for tests).
void reset_temps();

void set_temps_offset(int32_t offset);
// set_temps_offset for a generation whose area is already reserved: the
// area is [offset, offset + size), and a temporary of the next generation
// (begun by init_temps) that would not fit in it is an internal error
// rather than a store over the locals or the saved registers.
void set_temps_area(int32_t offset, int32_t size);

// Bytes the area needs for the temporaries of this generation: every
// temporary with the gap that aligns one larger than 4 bytes to 8, for
// either alignment of the area's start (0 when there are none).
int32_t get_temp_area_size();

// Stores the value of register r into a temporary and notes the temporary
// in the node whose value it is.  A register pair is stored whole and its
// second register released; the register's own entry is left to the caller.
void spill_to_temp(unsigned r, int32_t size);

int32_t temp_offset(unsigned index);
uint16_t temp_usage_count(unsigned index);
void free_temp(unsigned index);
temp_rec *lookup_temp(unsigned index);
temp_rec *find_free_temp(int32_t size);
temp_rec *make_new_temp(int32_t size);
// Emits the store of register r into the temporary at offset, and the load
// that brings it back.
void gen_store(unsigned r, int32_t offset, int32_t size);
void gen_load(unsigned r, int32_t offset, int32_t size);
