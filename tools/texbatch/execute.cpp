#include "tools/texbatch/execute.h"

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <limits>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

#include "convert/export.h"
#include "convert/import.h"
#include "formats/tgaread.h"
#include "platform/platform.h"
#include "quantize/quantize.h"
#include "tileorder/tileorder.h"
#include "tools/texbatch/messages.h"
#include "tools/texbatch/paths.h"
#include "tools/texbatch/whole.h"

namespace texbatch {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kWholeFile = std::numeric_limits<uint64_t>::max();

Picture pictureOf(const Outcome& o) {
  return {o.width.value_or(0), o.height.value_or(0), 0, o.output};
}

void addMessage(Outcome& o, const std::string& text) {
  if (text.empty()) return;
  if (!o.message.empty()) o.message += "; ";
  o.message += text;
}

Outcome refused(Outcome o, convert::Result result, int colors = 0) {
  Picture picture = pictureOf(o);
  picture.colors = colors;
  return failure(o, resultText(result, picture));
}

// Where the platform's writeFile keeps one process-wide record of the file it writes, one
// write at a time, while the conversions go on in parallel.
std::mutex writing;

// After a failed write whose bytes came from the input's mapping: an input cut short meanwhile
// fails the write, and the fault is the input's, not the output's.
std::string inputCutShort(const std::string& path, const platform::InputBytes& input,
                          uint64_t needed) {
  if (input.mapping == nullptr) return {};
  platform::InputFile file;
  if (!platform::openInput(path, file)) return "the input went away while it was read";
  const std::string early = endsEarly(file.regular ? file.size : 0, needed);
  return early.empty() ? early : "the input changed while it was read: " + early;
}

// Writes the pieces into the output's folder, made when missing; a dry run writes nothing. The
// pieces that lie in the input's mapping go out a window at a time, as texout and texin write
// them, so that they never all sit in memory.
Outcome finish(Outcome o, const Plan& plan, std::array<platform::Piece, 3> pieces,
               const platform::InputBytes& input, uint64_t needed) {
  o.result = Result::converted;
  if (o.dryRun) return o;
  std::error_code error;
  if (!plan.folder.empty()) fs::create_directories(toPath(plan.folder), error);
  platform::markMapped(input, pieces);
  std::unique_lock lock(writing, std::defer_lock);
  if (!platform::writesConcurrently()) lock.lock();
  if (!platform::writeFile(o.output, pieces)) {
    if (const std::string cut = inputCutShort(o.input, input, needed); !cut.empty())
      return failure(o, cut + "; nothing was written");
    return refused(o, convert::Result::writeFailed);
  }
  return o;
}

Outcome exportImg(const Plan& plan) {
  Outcome o = plan.outcome;
  platform::InputFile file;
  if (!platform::openInput(o.input, file)) return refused(o, convert::Result::cannotOpen);
  formats::ImgHeader head{};
  platform::readHead(file, head);
  convert::Export job;
  const bool started = convert::startExport(job, head, plan.variant);
  if (job.report.hasDetails) {
    o.width = job.report.details.width;
    o.height = job.report.details.height;
    o.paletted = job.report.details.paletteCount != 0;
    o.paletteCount = job.report.details.paletteCount;
  }
  if (!started) return refused(o, job.report.result);
  const convert::InputNeed need = convert::inputNeed(job);
  if (file.regular) {
    if (const std::string early = endsEarly(file.size, need.bytes); !early.empty())
      return failure(o, early);
  }
  platform::InputBytes bytes;
  if (!platform::readInput(file, need.bytes, need.copyOnly, bytes)) {
    return refused(o, convert::Result::noMemory);
  }
  if (const std::string early = endsEarly(bytes.bytes.size(), need.bytes); !early.empty())
    return failure(o, early);
  if (!convert::finishExport(job, bytes.bytes)) return refused(o, job.report.result);
  for (convert::Notice notice : job.report.notices) {
    // Said of every Xbox file by texout; here the platform is the file's own.
    if (notice == convert::Notice::notPcSignature && plan.variant == formats::Variant::xbox)
      continue;
    addMessage(o, noticeText(notice));
  }
  return finish(o, plan, convert::tgaPieces(job), bytes, need.bytes);
}

int countColors(std::span<const uint8_t> pixels) {
  std::unordered_set<uint32_t> colors;
  for (std::size_t i = 0; i + 4 <= pixels.size(); i += 4) {
    colors.insert(uint32_t{pixels[i]} | uint32_t{pixels[i + 1]} << 8 |
                  uint32_t{pixels[i + 2]} << 16 | uint32_t{pixels[i + 3]} << 24);
  }
  return static_cast<int>(colors.size());
}

Outcome importTga(const Plan& plan, const Options& options) {
  Outcome o = plan.outcome;
  platform::InputFile file;
  if (!platform::openInput(o.input, file)) return refused(o, convert::Result::cannotOpen);
  formats::TgaHeader head{};
  platform::readHead(file, head);
  const formats::TgaInfo info = formats::parseTgaHeader(head);
  o.width = info.width;
  o.height = info.height;

  // The forms texin reads go texin's own way, which copies an unpaletted body file to file.
  const bool texinForm = convert::checkTgaHeader(info, plan.paletted) == convert::Result::converted;
  convert::Import job;
  convert::InputNeed need{kWholeFile, false};
  if (texinForm) {
    if (!convert::startImport(job, head, plan.variant, plan.paletted)) {
      return refused(o, job.report.result);
    }
    need = convert::inputNeed(job);
  } else {
    if (const formats::TgaProblem problem = formats::checkTgaPicture(info);
        problem != formats::TgaProblem::none) {
      return failure(o, tgaProblemText(problem, info));
    }
    if (const convert::Result checked = convert::checkImage(info.width, info.height, plan.paletted);
        checked != convert::Result::converted) {
      return refused(o, checked);
    }
  }
  if (file.regular) {
    if (const std::string early = tgaSizeEndsEarly(info, file.size); !early.empty())
      return failure(o, early);
  }
  platform::InputBytes bytes;
  if (!platform::readInput(file, need.bytes, need.copyOnly, bytes)) {
    return refused(o, convert::Result::noMemory);
  }
  if (const std::string early = tgaEndsEarly(info, bytes.bytes); !early.empty())
    return failure(o, early);

  std::vector<uint8_t> pixels;
  if (texinForm) {
    convert::finishImport(job, bytes.bytes);
  } else {
    pixels.resize(formats::tgaPictureBytes(info));
    if (formats::readTgaPicture(bytes.bytes, info, pixels).indexOutsideMap)
      addMessage(o, "some indices have no colour map entry; those pixels are transparent black");
    job = convert::importPixels(pixels, info.width, info.height, plan.variant, plan.paletted);
  }
  if (job.report.result == convert::Result::tooManyColors) {
    if (pixels.empty()) {
      pixels.resize(formats::tgaPictureBytes(info));
      formats::readTgaPicture(bytes.bytes, info, pixels);
    }
    if (!options.quantize) return refused(o, job.report.result, countColors(pixels));
    // Only a picture the palette cannot hold is reduced, so every other one is written exactly
    // as without --quantize.
    const quantize::Reduction reduction =
        quantize::reduceColors(pixels, static_cast<uint32_t>(info.width),
                               static_cast<uint32_t>(info.height), {options.dither});
    if (reduction.outcome != quantize::Outcome::reduced) {
      return refused(o, job.report.result, countColors(pixels));
    }
    o.colorsBefore = reduction.colorsBefore;
    o.colorsAfter = reduction.colorsAfter;
    o.rmse = reduction.rmse;
    job = convert::importPixels(reduction.pixels, info.width, info.height, plan.variant,
                                plan.paletted);
  }
  if (job.report.result != convert::Result::converted) return refused(o, job.report.result);
  o.paletteCount = static_cast<int>(job.palette.size() / 4);
  return finish(o, plan, convert::imgPieces(job), bytes, need.bytes);
}

// The bytes a file holds: a regular file's size, a stream's bytes up to limit.
uint64_t heldBytes(platform::InputFile& file, uint64_t limit) {
  if (file.regular) return file.size;
  platform::InputBytes bytes;
  return platform::readInput(file, limit, false, bytes) ? bytes.bytes.size() : 0;
}

Outcome infoOf(const Plan& plan) {
  Outcome o = plan.outcome;
  platform::InputFile file;
  if (!platform::openInput(o.input, file)) return refused(o, convert::Result::cannotOpen);
  o.fileSize = file.size;
  formats::ImgHeader head{};
  platform::readHead(file, head);
  const bool pc = formats::hasPcSignature(head);
  if (pc || formats::hasXboxSignature(head)) {
    const formats::Variant variant = pc ? formats::Variant::pc : formats::Variant::xbox;
    const formats::ImgFields fields = formats::parseImgHeader(head, variant);
    o.variant = variant;
    o.width = fields.width;
    o.height = fields.height;
    o.paletteCount = static_cast<int>(fields.paletteBytes / 4);
    o.paletted = *o.paletteCount != 0;
    tileorder::Canvas canvas;
    if (*o.paletted && tileorder::planCanvas(fields.width, fields.height, canvas)) {
      o.canvasWidth = canvas.width;
      o.canvasHeight = canvas.height;
    }
    if (convert::Export job; convert::startExport(job, head, variant)) {
      const uint64_t needed = convert::inputNeed(job).bytes;
      if (const std::string early = endsEarly(heldBytes(file, needed), needed); !early.empty())
        return failure(o, early);
    }
    o.result = Result::converted;
    return o;
  }
  formats::TgaHeader tgaHead{};
  std::copy_n(head.begin(), tgaHead.size(), tgaHead.begin());
  const formats::TgaInfo info = formats::parseTgaHeader(tgaHead);
  if (const formats::TgaProblem problem = formats::checkTgaPicture(info);
      problem != formats::TgaProblem::none || file.size < formats::kTgaHeaderSize) {
    return failure(
        o, problem == formats::TgaProblem::none
               ? "neither an IMG file nor a TGA"
               : "neither an IMG file nor a TGA texbatch reads: " + tgaProblemText(problem, info));
  }
  o.width = info.width;
  o.height = info.height;
  o.form = tgaFormText(info);
  o.result = Result::converted;
  if (const std::string early = tgaSizeEndsEarly(info, file.size); !early.empty())
    return failure(o, early);
  // Run-length data are judged by the pixels their packets hold, which only a reading tells.
  if (!formats::isTgaRle(info)) return o;
  platform::InputBytes bytes;
  if (!platform::readInput(file, kWholeFile, false, bytes)) {
    return refused(o, convert::Result::noMemory);
  }
  if (const std::string early = tgaEndsEarly(info, bytes.bytes); !early.empty())
    return failure(o, early);
  return o;
}

}  // namespace

Outcome execute(const Plan& plan, const Options& options) {
  if (!plan.pending) return plan.outcome;
  try {
    switch (plan.outcome.action) {
      case Action::exportImg:
        return exportImg(plan);
      case Action::importTga:
        return importTga(plan, options);
      case Action::info:
        return infoOf(plan);
      case Action::gallery:  // runGallery's own
      case Action::none:
        break;
    }
  } catch (const std::bad_alloc&) {
    return refused(plan.outcome, convert::Result::noMemory);
  } catch (const std::exception& error) {
    return failure(plan.outcome, error.what());
  }
  return plan.outcome;
}

}  // namespace texbatch
