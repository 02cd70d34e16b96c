// The IS60 scanner's driver interface: the device is opened read-only,
// page bytes come from read, and four requests program the window, pick
// the flat bed or the feeder, and feed or eject a sheet.  No Linux driver
// exists for it: platform_is60 makes the plain system calls on the device
// path, platform_is60_sim stands in for the scanner in tests.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace is60 {

constexpr unsigned long SCN_GET_WINDOW = 0x40ff5347;
constexpr unsigned long SCN_SET_WINDOW = 0x80ff5353;
constexpr unsigned long SCN_SELECT_ADF = 0x20005373;
constexpr unsigned long SCN_MEDIUM_POSITION = 0x2000536d;

constexpr size_t kWindowSize = 255;  // the window block the requests carry

// The device's path; tests point it elsewhere.
extern const char *device_path;  // "/dev/is60"

// Each returns what the system call returns: -1 (or a negative count) with
// errno set on failure.  `control` is safe to call from a signal handler.
int open_device(const char *path);
int window(int fd, unsigned long request, unsigned char block[kWindowSize]);
int control(int fd, unsigned long request, int value);
ssize_t read_page(int fd, void *buf, size_t count);

}  // namespace is60
