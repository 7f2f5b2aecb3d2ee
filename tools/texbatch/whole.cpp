#include "tools/texbatch/whole.h"

#include "formats/tgaread.h"

namespace texbatch {
std::string endsEarly(uint64_t held, uint64_t needed) {
  if (held >= needed) return {};
  return "the file ends early: it holds " + std::to_string(held) + " of the " +
         std::to_string(needed) + " bytes its header needs";
}

std::string tgaSizeEndsEarly(const formats::TgaInfo& info, uint64_t size) {
  const uint64_t least = formats::tgaLeastBytes(info);
  if (!formats::isTgaRle(info) || size >= least) return endsEarly(size, least);
  return "the file ends early: it holds " + std::to_string(size) + " bytes, and its header needs " +
         std::to_string(least) + " at the least";
}

std::string tgaEndsEarly(const formats::TgaInfo& info, std::span<const uint8_t> file) {
  if (const std::string bySize = tgaSizeEndsEarly(info, file.size()); !bySize.empty())
    return bySize;
  if (!formats::isTgaRle(info)) return {};
  const uint64_t pixels = uint64_t{info.width} * info.height;
  const uint64_t held = formats::tgaRlePixels(file, info);
  if (held >= pixels) return {};
  return "the file ends early: its run-length data hold " + std::to_string(held) + " of the " +
         std::to_string(pixels) + " pixels its header needs";
}

}  // namespace texbatch
