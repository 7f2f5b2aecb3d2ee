// The memory one file's work takes at most, judged from its header and size before it runs, so
// that the jobs in flight stay within the pool's budget (tools/texbatch/pool.h).
#pragma once

#include <cstdint>
#include <string>

#include "texture/kinds.h"
#include "tools/texbatch/outcome.h"

namespace texbatch {

// paletted: an import's output; quantize: an import may reduce its colours.
uint64_t memoryCost(Action action, const std::string& path, bool paletted, bool quantize);

// The same from a header already read, and the file's size (regular: known before it is read).
// format: an export's picture; a PNG is made in memory.
uint64_t memoryCost(Action action, const texture::Head& head, bool regular, uint64_t fileSize,
                    bool paletted, bool quantize,
                    texture::PictureFormat format = texture::PictureFormat::tga);

}  // namespace texbatch
