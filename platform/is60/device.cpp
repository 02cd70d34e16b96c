// The scanner's driver through plain system calls on the device path.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/is60.h"

namespace is60 {

const char *device_path = "/dev/is60";

int open_device(const char *path) { return open(path, O_RDONLY | O_CLOEXEC); }
int window(int fd, unsigned long request, unsigned char block[kWindowSize]) { return ioctl(fd, request, block); }
int control(int fd, unsigned long request, int value) { return ioctl(fd, request, value); }
ssize_t read_page(int fd, void *buf, size_t count) { return read(fd, buf, count); }

}  // namespace is60
