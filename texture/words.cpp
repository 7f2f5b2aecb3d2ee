/*
 * Turns the ways a read, a conversion, a file operation or a watch can end into text for the user.
 * It works in two steps: small builders such as unreadableTga and tooShort pack the facts of a
 * failure into a Problem, and problemText later picks the wording by Problem::why, leaving the
 * details to resultText, tgaProblemText or endsEarlyText. File faults take a separate path through
 * faultText and systemWords. An empty string means there is nothing to say, and some callers here
 * rely on that. The functions share no state, so they may be called in any order.
 */
#include "texture/words.h"

#include <algorithm>

#include "formats/kinds.h"
#include "texture/names.h"

namespace texture {
namespace {

std::string size(const Facts& p) {
  return std::to_string(p.width) + " x " + std::to_string(p.height);
}

// A file too short to hold the header it would need: "an empty file: shorter than a TGA
// header", "10 bytes: shorter than an IMG header (28 bytes)".
std::string tooShortText(uint64_t size, std::string_view header, std::size_t headerSize) {
  // Here size is the parameter, a byte count, and hides the function size above. The last branch
  // is a std::string, which makes the whole conditional one although the literals differ in
  // length.
  const std::string held = size == 0   ? "an empty file"
                           : size == 1 ? "1 byte"
                                       : std::to_string(size) + " bytes";
  return held + ": shorter than " + std::string(header) + " header (" + std::to_string(headerSize) +
         " bytes)";
}

// A TGA header that describes no picture texbatch reads, in words.
std::string tgaProblemText(formats::TgaProblem problem, const formats::TgaInfo& info) {
  using formats::TgaProblem;
  // The header's raw number, with the run-length bit still in it: a run-length true-colour file is
  // reported as type 10, not 2.
  const std::string type = std::to_string(info.imageType);
  switch (problem) {
    case TgaProblem::none:
      return "";
    case TgaProblem::noImageData:
      return "a TGA without an image (type 0)";
    case TgaProblem::reservedColorMap:
      return "a TGA of colour map type " + std::to_string(info.colorMapType) +
             ", a reserved type that texbatch does not read";
    case TgaProblem::unknownType:
      return "a TGA of image type " + type + ", which texbatch does not read";
    case TgaProblem::unknownDepth:
      return "a TGA of image type " + type + " at " + std::to_string(info.depth) +
             " bits per pixel, which texbatch does not read";
    case TgaProblem::noColorMap:
      return "a colour-mapped TGA without its colour map";
    case TgaProblem::unknownMapEntry:
      return "a TGA colour map of " + std::to_string(info.colorMapEntryBits) +
             "-bit entries; texbatch reads 15, 16, 24 and 32";
    case TgaProblem::sideTooLarge:
    case TgaProblem::imageTooLarge: {
      // Both limits borrow resultText's wording, so a TGA refused by its header reads the same as
      // a picture refused by the conversion. Only the sides are filled in, which is all that these
      // two results use.
      return resultText(problem == TgaProblem::sideTooLarge ? convert::Result::sideTooLarge
                                                            : convert::Result::imageTooLarge,
                        sidesOf(info.width, info.height));
    }
  }
  return "";
}

}  // namespace

// Looks for another picture format's mark before believing the TGA findings: header fields read
// from such a file mean nothing, so a complaint about its image type or depth would mislead. When
// one is found, the caller's why, form and info are all dropped.
Problem unreadableTga(std::span<const uint8_t> head, formats::TgaProblem form,
                      const formats::TgaInfo& info, Why why) {
  Problem problem;
  if (const std::string_view other = formats::otherPictureKind(head); !other.empty()) {
    problem.why = Why::otherPicture;
    problem.name = other;
  } else {
    // The caller's why should be one whose wording uses form and tga, which in problemText are
    // tgaForm and neitherImgNorTga.
    problem.why = why;
    problem.form = form;
    problem.tga = info;
  }
  return problem;
}

// Sorts PNG failures in two: limits of size and memory become the refusals a conversion gives,
// with the same words, while the rest keep their PNG status for pngStatusText.
Problem unreadablePng(formats::PngStatus status, const formats::PngInfo& info) {
  const Facts sides = sidesOf(info.width, info.height);
  switch (status) {
    case formats::PngStatus::sideTooLarge:
      return refusal(convert::Result::sideTooLarge, sides);
    case formats::PngStatus::imageTooLarge:
      return refusal(convert::Result::imageTooLarge, sides);
    // Both memory failures end as noMemory. If the sides are still 0 x 0 here, resultText leaves
    // them out of the message.
    case formats::PngStatus::overBudget:
    case formats::PngStatus::outOfMemory:
      return refusal(convert::Result::noMemory, sides);
    default:
      return {.why = Why::pngForm, .png = status, .pngFacts = formats::pngFacts(info)};
  }
}

// The article is part of the name because tooShortText puts it straight before "header". A kind
// that is neither img nor png is called a TGA.
Problem tooShort(uint64_t size, InputKind kind) {
  std::string name = "a TGA";
  if (kind == InputKind::img) name = "an IMG";
  if (kind == InputKind::png) name = "a PNG";
  return {.why = Why::tooShort, .held = size, .needed = headerBytes(kind), .name = name};
}

Problem endsEarly(uint64_t held, uint64_t needed, bool least) {
  // Holding exactly the needed bytes counts as whole: 44 of 44 gives an empty Problem, 43 of 44 a
  // failure.
  if (held >= needed) return {};
  return {.why = least ? Why::endsEarlyLeast : Why::endsEarly, .held = held, .needed = needed};
}

// Each case reads just the fields that belong to its why, so a Problem built by hand must fill
// those in: held, needed and name for tooShort, for example, but p.facts and p.result for refused.
std::string problemText(const Problem& p) {
  switch (p.why) {
    case Why::none:
      return "";
    case Why::refused:
      return resultText(p.result, p.facts);
    case Why::noSignature:
      return std::string(kNoSignatureText);
    case Why::xboxReadAsPc:
      return "an Xbox IMG file by its signature; use --platform xbox or auto";
    case Why::endsEarly:
    // Both kinds share one function; the comparison turns the why back into the flag that
    // endsEarly was given.
    case Why::endsEarlyLeast:
      return endsEarlyText(p.held, p.needed, p.why == Why::endsEarlyLeast);
    case Why::tooShort:
      return tooShortText(p.held, p.name, static_cast<std::size_t>(p.needed));
    case Why::shorterThanTga:
      return "not a TGA: the file is shorter than a TGA header";
    case Why::tgaForm:
      return tgaProblemText(p.form, p.tga);
    case Why::otherPicture:
      return "not a TGA file: it is a " + p.name + " picture";
    case Why::neitherImgNorTga:
      return "neither an IMG file nor a TGA texbatch reads: " + tgaProblemText(p.form, p.tga);
    case Why::noOriginal:
      // The name must come without its endings, which are added here: "sky" gives "no sky.img.wpc
      // or sky.img.xbx".
      return "no " + p.name + ".img.wpc or " + p.name +
             ".img.xbx beside it to take the platform from; use --platform pc or xbox";
    case Why::twoOriginals:
      return "both " + p.name + ".img.wpc and " + p.name +
             ".img.xbx lie beside it; use --platform pc or xbox (or export with -k, which names "
             "each TGA for its platform)";
    case Why::originalsInCase:
      // Unlike in the cases above, name is the whole subject of the sentence, so it has to list
      // the clashing files already joined for the plural verb "differ".
      return p.name +
             " differ only in case, which makes them one file to the game; remove or rename one "
             "of them";
    case Why::noPixels:
      return "a picture of " + size(p.facts) + " pixels: nothing to show";
    case Why::pngForm:
      return formats::pngStatusText(p.png, p.pngFacts);
  }
  // Reached only by a value that no case names. With no default label in the switch, GCC and Clang
  // can warn (-Wswitch) when a new enumerator is not handled here.
  return "failed";
}

std::string sameFileText(const std::string& first) {
  return "skipped: the same file as " + first;
}

std::string otherNamingText(const std::string& found, bool keepExtension) {
  // keepExtension describes the export being run, and the file found has the opposite naming. With
  // -k on, the file found therefore has the plain name, and dropping -k is the other way out.
  return found + " holds this texture under its " +
         (keepExtension ? "plain name: delete it first (or export without -k)"
                        : "-k name: delete it first (or export with -k)") +
         ", since an import would take both TGAs into one game file";
}

std::string changedAfterExportText(const std::string& output, const std::string& picture,
                                   const std::string& replacing) {
  // The picture's format is told from its name alone. The two paths go into the suggested command
  // as they are, without quotes.
  return output + " changed after its " + (isPngName(picture) ? "PNG" : "TGA") +
         " was exported: kept (texbatch diff " + picture + " " + output + " shows how; " +
         replacing + " replaces it)";
}

// Reads from the facts only what the result at hand needs: the sides for the size, tiling and
// memory results, the colour counts for tooManyColors, output and reason for writeFailed. The
// others may keep their defaults.
std::string resultText(convert::Result result, const Facts& p) {
  using convert::Result;
  switch (result) {
    case Result::converted:
      return "converted";
    case Result::pathTooShort:
      return "its name is too short to make the output's from";
    case Result::cannotOpen:
      return p.reason.empty() ? "cannot open it" : "cannot open it: " + p.reason;
    case Result::notXbox:
      return "not an Xbox IMG file: it lacks the Xbox signature (use --platform auto)";
    case Result::sideTooLarge:
      return "a side of " + size(p) + " is over 32767 pixels, more than an IMG file holds";
    case Result::imageTooLarge:
      return size(p) + " is over 2 GB of pixels, more than an IMG file holds";
    case Result::paletteTooLarge:
      return "its palette is over 32767 bytes, more than texout reads";
    case Result::canvasUntileable:
      // A side of 1 to 4 stays as it is, so "round up" would mislead for it.
      if (const int shorter = std::min(p.width, p.height); shorter >= 1 && shorter <= 4) {
        // 3 x 64 ends here because 3 stays 3, which is no power of two. So does 4 x 1026: a side
        // past 1024 is not rounded either, and 1026 / 4 leaves 2.
        return size(p) +
               " cannot be stored paletted: sides of 1 to 4 pixels are not rounded up (5 to "
               "1024 round up to a power of two), so the shorter side must be 1, 2 or 4 and "
               "divide the longer (use --paletted no)";
      }
      // For example 100 x 1100: 100 rounds up to 128, 1100 is past the rounding limit and stays,
      // and 1100 / 128 leaves 76.
      return size(p) +
             " cannot be stored paletted: the shorter side must round up to a power of two "
             "from 1 to 1024 that divides the longer (use --paletted no)";
    case Result::notThirtyTwoBit:
      return "not a 32-bit TGA";
    case Result::notTrueColor:
      return "not a true-colour TGA";
    case Result::tooManyColors:
      // Merging n invisible colours into one saves n - 1 entries, so a single one gains nothing
      // and gets the shorter text. With 300 colours, 45 of them invisible, merging leaves 300 - 45
      // + 1 = 256, which just fits.
      if (p.transparentColors > 1) {
        return std::to_string(p.colors) + " colours; a paletted file holds 256 at most; " +
               std::to_string(p.transparentColors) +
               " of them only under fully transparent pixels; --quantize merges those without "
               "loss (or use --paletted no)";
      }
      return std::to_string(p.colors) +
             " colours; a paletted file holds 256 at most (use --quantize or --paletted no)";
    case Result::noMemory:
      // No sides known: a stream that went on past what the memory holds.
      if (p.width == 0 && p.height == 0) return "not enough memory to read it";
      return "not enough memory for " + size(p);
    case Result::writeFailed:
      // The reason is optional: its colon appears only with it, so an empty one leaves no stray
      // punctuation before the semicolon.
      return "cannot write " + p.output + (p.reason.empty() ? "" : ": " + p.reason) +
             "; nothing was written";
  }
  return "failed";
}

std::string faultText(const platform::FileError& error) {
  using platform::FileFault;
  switch (error.fault) {
    case FileFault::none:
      return "";
    case FileFault::notFound:
      return "no such file or folder";
    case FileFault::permissionDenied:
      return "permission denied";
    case FileFault::readOnlyFile:
      return "the file is marked read-only (attrib -r clears that)";
    case FileFault::readOnlyFileSystem:
      return "read-only file system";
    case FileFault::noSpace:
      return "no space left on the disk";
    case FileFault::inUse:
      return "the file is in use by another program";
    case FileFault::pathTooLong:
      return "the path is too long";
    case FileFault::exists:
      return "the file exists";
    case FileFault::fileTooLarge:
      return "the file would be too large";
    case FileFault::isFolder:
      return "a folder of that name is in the way";
    case FileFault::notFolder:
      return "a file is in the way of a folder on its path";
    case FileFault::noMemory:
      return "not enough memory";
    case FileFault::stopped:
      return "stopped";
    case FileFault::outside:
      return "the way to it leads outside its folder through a link";
    case FileFault::watchLimit:
      return "the system's limit of watched folders is reached";
    // The one listed fault that leaves the switch: it has no wording of its own, so the system's
    // text is used below.
    case FileFault::other:
      break;
  }
  const std::string text = platform::systemText(error);
  return text.empty() ? "the system refused it" : text;
}

std::string outsideText(const std::string& output, const std::string& folder) {
  return "its output " + output + " leads outside " + folder +
         " through a link; nothing was written";
}

std::string watchProblemText(const std::string& path, const platform::FileError& error,
                             std::string_view limit) {
  // Only the watch limit takes faultText's wording, since the limit's description can follow it in
  // brackets; other faults keep the system's words. The string_view is copied because std::string
  // has no + for it before C++26.
  const std::string why = error.fault == platform::FileFault::watchLimit
                              ? faultText(error) + " (" + std::string(limit) + ")"
                              : systemWords(error);
  return path.empty() ? "cannot watch folders: " + why : path + ": cannot watch it: " + why;
}

std::string systemWords(const platform::FileError& error) {
  const std::string said = platform::systemText(error);
  // Falls back to the number, which can still be looked up, where faultText settles for a general
  // phrase.
  return said.empty() ? "system error " + std::to_string(error.code) : said;
}

namespace {

std::string noticeText(convert::Notice notice) {
  using convert::Notice;
  switch (notice) {
    case Notice::notPcSignature:
      return "it lacks the PC signature";
    case Notice::checkingXbox:
      // Empty text makes noticesText pass over this notice, separator included.
      return "";
    case Notice::indexPastPalette:
      return "some indices lie past the palette; those pixels are transparent black";
  }
  return "";
}

}  // namespace

std::string noticesText(std::span<const convert::Notice> notices, Variant variant) {
  std::string text;
  for (const convert::Notice notice : notices) {
    if (notice == convert::Notice::notPcSignature && variant != Variant::pc) continue;
    const std::string said = noticeText(notice);
    if (said.empty()) continue;
    // Tests the text so far and not the position in the list, because earlier notices may have
    // been skipped: checkingXbox followed by indexPastPalette must not start with "; ".
    if (!text.empty()) text += "; ";
    text += said;
  }
  return text;
}

std::string pngFormText(const formats::PngInfo& info) {
  // PNG depth counts bits per channel, or per index in a palette picture, so "8-bit RGBA" is 32
  // bits a pixel. tgaFormText gives bits per pixel for true colour, and the two numbers do not
  // compare.
  std::string text = std::to_string(info.bitDepth) + "-bit ";
  switch (info.colorType) {
    case formats::kPngGrey:
      text += "grey";
      break;
    case formats::kPngGreyAlpha:
      text += "grey and alpha";
      break;
    case formats::kPngRgb:
      text += "RGB";
      break;
    case formats::kPngRgba:
      text += "RGBA";
      break;
    default:
      // The entries once PLTE has been read; IHDR alone does not tell them.
      text += "palette";
      if (info.paletteEntries != 0) {
        text += " of " + std::to_string(info.paletteEntries) +
                (info.paletteEntries == 1 ? " entry" : " entries");
      }
      break;
  }
  if (info.transparency) {
    // In a palette picture PNG transparency gives entries their own alpha values; in a grey or RGB
    // one it names a single colour that is fully transparent.
    text += info.colorType == formats::kPngPalette ? ", with alpha" : ", one colour transparent";
  }
  if (info.interlaced) text += ", Adam7";
  return text;
}

std::string tgaFormText(const formats::TgaInfo& info) {
  std::string text;
  // The run-length bit is masked off so that a packed type shares the case of its plain one, 10
  // with 2 for instance; the bit is reported separately below.
  switch (info.imageType & ~formats::kTgaRleBit) {
    case formats::kTgaColorMapped:
      text = "colour-mapped (" + std::to_string(info.colorMapEntryBits) + "-bit entries)";
      break;
    case formats::kTgaTrueColor:
      text = std::to_string(info.depth) + "-bit true colour";
      break;
    case formats::kTgaGrey:
      // Grey at 16 bits is 8 of grey and 8 of alpha; any other depth is called plain greyscale.
      text = info.depth == 16 ? "grey and alpha" : "greyscale";
      break;
    default:
      text = "image type " + std::to_string(info.imageType);
      break;
  }
  if (info.imageType & formats::kTgaRleBit) text += ", run-length";
  // A TGA's rows run from the bottom and its pixels from the left unless these bits say otherwise,
  // so a descriptor with neither set gives "bottom-left".
  const bool top = (info.descriptor & formats::kTgaTopOrigin) != 0;
  const bool right = (info.descriptor & formats::kTgaRightOrigin) != 0;
  text +=
      top ? (right ? ", top-right" : ", top-left") : (right ? ", bottom-right" : ", bottom-left");
  return text;
}

std::string endsEarlyText(uint64_t held, uint64_t needed, bool least) {
  if (held >= needed) return {};
  // With least, needed is a lower bound and not the full size, so the "10 of the 44 bytes" form
  // would claim too much.
  if (least) {
    return "the file ends early: it holds " + std::to_string(held) +
           " bytes, and its header needs " + std::to_string(needed) + " at the least";
  }
  return "the file ends early: it holds " + std::to_string(held) + " of the " +
         std::to_string(needed) + " bytes its header needs";
}

}  // namespace texture
