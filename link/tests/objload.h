// Reading a COFF image built by coffimg.h as the input at hand (cur_obj),
// for tests of what pass 1 merges from an object.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "coffimg.h"
#include "pass1info.h"
#include "tt.h"

struct LoadedObj {
  obj_file rec{};
  int fd = -1;
  std::string err;
  int status = 0;  // -1 when read_pass1_info returned
  ~LoadedObj() {
    free_obj_file_data(&rec);
    if (fd >= 0) ::close(fd);
  }
};

// Writes the image to a file, reads its pass-1 tables and leaves it as cur_obj.
inline std::unique_ptr<LoadedObj> load_obj(const std::vector<unsigned char> &img,
                                           const char *name = "x.o") {
  static int seq;
  auto l = std::make_unique<LoadedObj>();
  std::string path = "img" + std::to_string(seq++) + ".o";
  {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(img.data()), std::streamsize(img.size()));
  }
  l->fd = ::open(path.c_str(), O_RDONLY);
  l->rec.name = const_cast<char *>(name);
  l->rec.fd = l->fd;
  l->rec.kind = K_OBJECT;
  l->rec.member_size = int64_t(img.size());
  cur_obj = &l->rec;
  ::testing::internal::CaptureStderr();
  l->status = exit_status([] { read_pass1_info(); });
  l->err = ::testing::internal::GetCapturedStderr();
  return l;
}
