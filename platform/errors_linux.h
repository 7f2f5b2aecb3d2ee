// Inside the platform layer only, on Linux: errno in the kinds FileError tells apart.
#pragma once

#include <cerrno>

#include "platform/files.h"

namespace platform::detail {

FileError errnoError(int code);  // files_linux.cpp

inline FileError lastErrno() {
  return errnoError(errno);
}

}  // namespace platform::detail
