// Preloaded into a program, makes every folder behave like one on FAT or exFAT (a USB stick):
// no unnamed files (open with O_TMPFILE fails with EOPNOTSUPP) and no hard links (link and
// linkat fail with EPERM), as those file systems answer.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdarg>

namespace {

using open_function = int (*)(const char*, int, ...);
using openat_function = int (*)(int, const char*, int, ...);

bool unnamed(int flags) {
  return (flags & O_TMPFILE) == O_TMPFILE;
}

bool has_mode(int flags) {
  return (flags & O_CREAT) != 0 || unnamed(flags);
}

int open_through(const char* symbol, const char* path, int flags, mode_t mode) {
  if (unnamed(flags)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  const auto real = reinterpret_cast<open_function>(dlsym(RTLD_NEXT, symbol));
  return real(path, flags, mode);
}

int openat_through(const char* symbol, int folder, const char* path, int flags, mode_t mode) {
  if (unnamed(flags)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  const auto real = reinterpret_cast<openat_function>(dlsym(RTLD_NEXT, symbol));
  return real(folder, path, flags, mode);
}

mode_t mode_argument(int flags, va_list& arguments) {
  return has_mode(flags) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return open_through("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return open_through("open64", path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return openat_through("openat", folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return openat_through("openat64", folder, path, flags, mode);
}

int link(const char* /*from*/, const char* /*to*/) noexcept {
  errno = EPERM;
  return -1;
}

int linkat(int /*from_folder*/, const char* /*from*/, int /*to_folder*/, const char* /*to*/,
           int /*flags*/) noexcept {
  errno = EPERM;
  return -1;
}
}
