// The output file and its write-behind buffers: each region of the output
// gets a buffer that starts at the region's file offset.
#pragma once

#include <cstdint>

struct OUTBUF {
  int32_t nbytes;  // bytes held in data
  int32_t offset;  // file offset of data[0]; offset + nbytes is the next byte's
  OUTBUF *next;
  unsigned char data[1024];
};

// The writers' buffer slots that close_output inspects.
extern OUTBUF *hdr_outbuf, *dso_outbuf, *rd_outbuf, *seg_outbuf[2], *t_outbuf, *i_outbuf,
    *f_outbuf, *d_outbuf, *sd_outbuf, *got_outbuf, *l4_outbuf, *l8_outbuf;
// The unwind tables, which end the text segment of an ELF program or shared
// object (after .fini).
extern OUTBUF *eh_outbuf;
// The merged gp tables of a relocatable output.
extern OUTBUF *sd_gpt_outbuf, *sb_gpt_outbuf;
extern OUTBUF *firstlink, *lastlink;

void open_output();
void close_output();
void mk_outbuf(OUTBUF **slot, int32_t offset);
void write_outbuf(OUTBUF *buf, const void *data, long n);
void lseek_outbuf(OUTBUF *buf, int32_t offset);

// The output's temporary name (empty when none is pending) and the name it
// gets at close.
const char *output_temp_name();
// Removes a pending temporary; the output is then closed.
void discard_output();
// Removes the pending temporary from a signal handler.
void discard_output_from_signal();
void reset_output();
