/*
 * Reports every call as unsupported, so failed() is true although code stays 0.
 */
#include "platform/server.h"

namespace platform {

ServerCall callServer(std::string_view, ServerStep) {
  ServerCall call;
  call.supported = false;
  return call;
}

std::string serverText(const ServerCall&) {
  return {};
}

}  // namespace platform
