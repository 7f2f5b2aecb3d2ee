// The IMG variant texbatch reads a file as: the one --platform names, or with auto the one its
// signature names (PC first, as texout tests them).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "formats/img.h"
#include "tools/texbatch/options.h"

namespace texbatch {

// Nothing when auto finds neither signature (kNoSignatureText says so).
inline std::optional<formats::Variant> resolveVariant(PlatformChoice choice,
                                                      std::span<const uint8_t> header) {
  switch (choice) {
    case PlatformChoice::pc:
      return formats::Variant::pc;
    case PlatformChoice::xbox:
      return formats::Variant::xbox;
    case PlatformChoice::automatic:
      break;
  }
  return formats::detectVariant(header);
}

}  // namespace texbatch
