// The Linux side of places.h: the XDG base directories, which a relative value does not set.
#include <cstdlib>
#include <string>

#include "platform/places.h"

namespace platform {
namespace {

// A variable's value when it is an absolute path, as the XDG rules take it; else empty.
std::string absoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

}  // namespace

std::string userFolder(Place place, const std::string& program, std::string& problem) {
  const bool state = place == Place::state;
  std::string base = absoluteVariable(state ? "XDG_STATE_HOME" : "XDG_CACHE_HOME");
  if (base.empty()) {
    const std::string home = absoluteVariable("HOME");
    if (home.empty()) {
      problem = std::string("neither ") + (state ? "XDG_STATE_HOME" : "XDG_CACHE_HOME") +
                " nor HOME names a folder";
      return {};
    }
    base = home + (state ? "/.local/state" : "/.cache");
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/" + program;
}

std::string variableOf(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace platform
