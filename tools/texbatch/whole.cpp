/*
 * Puts into words that an input is shorter than its header needs, with an empty string for one
 * that is long enough; the TGA checks end in endsEarly unless run-length data falls short.
 */
#include "tools/texbatch/whole.h"

#include "formats/tgaread.h"

namespace texbatch {

std::string endsEarly(uint64_t held, uint64_t needed) {
  if (held >= needed) return {};
  return "the file ends early: it holds " + std::to_string(held) + " of the " +
         std::to_string(needed) + " bytes its header needs";
}

std::string tgaEndsEarly(const formats::TgaInfo& info, uint64_t held, uint64_t needed) {
  // Run-length data has no exact size to quote, so only its shortfall needs the other wording.
  if (held >= needed || !formats::isTgaRle(info)) return endsEarly(held, needed);
  return "the file ends early: it holds " + std::to_string(held) + " bytes, and its header needs " +
         std::to_string(needed) + " at the least";
}

std::string tgaSizeEndsEarly(const formats::TgaInfo& info, uint64_t size) {
  return tgaEndsEarly(info, size, formats::tgaLeastBytes(info));
}

}  // namespace texbatch
