// What the texture library tells files apart by: the kind of file a picture is read from, the
// platform of an IMG file, and the choices a front end passes down for them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "formats/img.h"
#include "formats/pngread.h"

namespace texture {

// The IMG file's two platforms: PC (.img.wpc) and Xbox (.img.xbx).
using Variant = formats::Variant;

// The kinds of file a picture is read from. A new kind is a value here, its name's ending in
// kindOfName (names.cpp), its signature in kindOfContent (kinds.cpp) and its decoder in
// decode.cpp.
enum class InputKind { img, tga, png };

// The picture files an export writes and an import reads: TGA, texout's; PNG on request.
enum class PictureFormat { tga, png };

// ".tga" or ".png".
std::string_view pictureEnding(PictureFormat format);

// The first bytes a front end reads of a file to judge it before it reads the rest: the longest
// header of any kind (a PNG's signature and IHDR).
inline constexpr std::size_t kHeadBytes = std::max(formats::kImgHeaderSize, formats::kPngHeadBytes);
using Head = std::array<uint8_t, kHeadBytes>;

// The platform to read an IMG file as, or to write one for: automatic takes an IMG file's own
// signature, and for an import the original's platform.
enum class PlatformChoice { automatic, pc, xbox };
// Whether an import writes a paletted file: automatic follows the original.
enum class PaletteChoice { automatic, yes, no };

// The bytes of the header a file of the kind starts with: a shorter file is none of its kind.
std::size_t headerBytes(InputKind kind);

// "PC" or "Xbox".
std::string_view platformName(Variant variant);

// The platform whose signature a file's first bytes carry (PC first, as texout tests them), or
// none; bytes a short file lacks count as zeros.
std::optional<Variant> signatureOf(std::span<const uint8_t> head);

// The kind a file's first bytes say it is, whatever its name (a thumbnail's file): an IMG file
// by either platform's signature, a PNG by its own; any other is read as a TGA, which has no
// signature.
InputKind kindOfContent(std::span<const uint8_t> head);

// Whether the first bytes are a PNG's signature.
bool hasPngSignature(std::span<const uint8_t> head);

// The platform an IMG file is read as: the one chosen, or with automatic its signature's;
// nothing when automatic finds neither signature.
std::optional<Variant> resolveVariant(PlatformChoice choice, std::span<const uint8_t> head);

}  // namespace texture
