// The bytes of an input file, read once when the file is opened: a small
// file whole in one read, a large archive mapped, so that a link touches
// only the members it takes.  Every later read of the file, of its members
// and of the objects in them is served from those bytes, within the bounds
// the readers check.  A file that is not had so (no regular file, a failed
// read, a large file that is no archive) is read through its descriptor.
#pragma once

#include <cstddef>
#include <cstdint>

struct obj_file;

struct input_file {
  int fd = -1;
  const unsigned char *bytes = nullptr;  // the whole file, or none
  uint64_t size = 0;                     // the file's size when it was opened
};

// The bytes of the open file fd, kept until release_input_files (or
// drop_input_file) unless they could not be had.
input_file open_input_file(int fd);
// Lets the bytes of one file go early, when nothing reads them again.
void drop_input_file(input_file &f);
void release_input_files();

// n bytes at offset off of the file into dst; false when they are not all
// there (or off is negative, as an offset summed from a damaged header may
// be), errno then 0 at the end of the file, else the failed read's.
bool input_read(const input_file &f, int64_t off, void *dst, size_t n);
// The same at offset off of object o: from the bytes of its view past the
// file, from its image, or from its file.
bool object_read(const obj_file *o, uint64_t off, void *dst, size_t n);
