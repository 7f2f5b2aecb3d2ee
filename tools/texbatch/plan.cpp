#include "tools/texbatch/plan.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <system_error>

#include "formats/img.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "tools/texbatch/cost.h"
#include "tools/texbatch/messages.h"
#include "tools/texbatch/names.h"
#include "tools/texbatch/paths.h"
#include "tools/texbatch/variant.h"

namespace texbatch {
namespace {

namespace fs = std::filesystem;

// In the long form on Windows, so that a path of 260 characters or more is found too.
bool isFile(const std::string& path) {
  return platform::kindOf(path) == platform::PathKind::file;
}

// The IMG file a TGA was exported from, beside it: x.img.tga or x.tga beside x.img.wpc or
// x.img.xbx, in lower or upper case.
struct Original {
  bool pc = false;
  bool xbox = false;
  fs::path pcPath;
  fs::path xboxPath;
};

Original findOriginalAt(const std::string& stem) {
  Original original;
  for (const char* pcEnding : {".img.wpc", ".IMG.WPC"}) {
    if (!original.pc && isFile(stem + pcEnding)) {
      original.pc = true;
      original.pcPath = toPath(stem + pcEnding);
    }
  }
  for (const char* xboxEnding : {".img.xbx", ".IMG.XBX"}) {
    if (!original.xbox && isFile(stem + xboxEnding)) {
      original.xbox = true;
      original.xboxPath = toPath(stem + xboxEnding);
    }
  }
  return original;
}

// Beside the TGA first; with -o, else the file of that name in the output folder, which the
// import is about to replace.
Original findOriginal(const Plan& plan, const Options& options) {
  const std::string& tgaPath = plan.outcome.input;
  Original original = findOriginalAt(importStem(tgaPath));
  if (original.pc || original.xbox || options.outputDir.empty()) return original;
  const fs::path name = toPath(importStem(toUtf8(toPath(tgaPath).filename())));
  return findOriginalAt(toUtf8(toPath(plan.folder) / name));
}

// Whether the IMG file holds a palette, by its header at the variant's offsets.
bool isPalettedImg(const fs::path& path, formats::Variant variant) {
  platform::InputFile file;
  formats::ImgHeader header{};
  if (platform::openInput(toUtf8(path), file).failed() ||
      platform::readHead(file, header).failed()) {
    return false;
  }
  return formats::parseImgHeader(header, variant).paletteBytes / 4 != 0;
}

bool planExport(Plan& plan, const formats::ImgHeader& header, const Options& options) {
  // Read as PC, an Xbox file's fields are other numbers: say what the file is instead.
  if (options.platform == PlatformChoice::pc && !formats::hasPcSignature(header) &&
      formats::hasXboxSignature(header)) {
    plan.outcome =
        failure(plan.outcome, "an Xbox IMG file by its signature; use --platform xbox or auto");
    return false;
  }
  const std::optional<formats::Variant> variant = resolveVariant(options.platform, header);
  if (!variant) {
    plan.outcome = failure(plan.outcome, std::string(kNoSignatureText));
    return false;
  }
  plan.variant = *variant;
  plan.outcome.variant = plan.variant;
  const fs::path input = toPath(plan.outcome.input);
  plan.outcome.output = toUtf8(toPath(plan.folder) / toPath(exportFileName(toUtf8(input.filename()),
                                                                           options.keepExtension)));
  return true;
}

bool planImport(Plan& plan, const Options& options) {
  const Original original = findOriginal(plan, options);
  const std::string stem = toUtf8(toPath(importStem(plan.outcome.input)).filename());
  const std::optional<formats::Variant> named = tgaNameVariant(plan.outcome.input);
  if (options.platform == PlatformChoice::pc) {
    plan.variant = formats::Variant::pc;
  } else if (options.platform == PlatformChoice::xbox) {
    plan.variant = formats::Variant::xbox;
  } else if (named) {
    plan.variant = *named;
  } else if (original.pc && original.xbox) {
    plan.outcome =
        failure(plan.outcome, "both " + stem + ".img.wpc and " + stem +
                                  ".img.xbx lie beside it; use --platform pc or xbox (or "
                                  "export with -k, which names each TGA for its "
                                  "platform)");
    return false;
  } else if (original.pc || original.xbox) {
    plan.variant = original.pc ? formats::Variant::pc : formats::Variant::xbox;
  } else {
    plan.outcome = failure(plan.outcome, "no " + stem + ".img.wpc or " + stem +
                                             ".img.xbx beside it to take the platform from; "
                                             "use --platform pc or xbox");
    return false;
  }
  plan.outcome.variant = plan.variant;

  if (options.paletted == PaletteChoice::automatic) {
    // The original of the chosen platform, else the other one: the same texture either way.
    const bool pcFirst = plan.variant == formats::Variant::pc;
    if (pcFirst ? original.pc : original.xbox) {
      plan.paletted = isPalettedImg(pcFirst ? original.pcPath : original.xboxPath, plan.variant);
    } else if (original.pc || original.xbox) {
      plan.paletted = isPalettedImg(original.pc ? original.pcPath : original.xboxPath,
                                    original.pc ? formats::Variant::pc : formats::Variant::xbox);
    }
  } else {
    plan.paletted = options.paletted == PaletteChoice::yes;
  }
  plan.outcome.paletted = plan.paletted;
  const std::string name = toUtf8(toPath(plan.outcome.input).filename());
  plan.outcome.output = toUtf8(
      toPath(plan.folder) / toPath(importFileName(name, plan.variant, options.outputDir.empty())));

  // What the import replaces: the file in -o DIR, else the original of its platform, else the
  // other platform's.
  const bool pc = plan.variant == formats::Variant::pc;
  if (!options.outputDir.empty() && isFile(plan.outcome.output)) {
    plan.original = plan.outcome.output;
    plan.originalVariant = plan.variant;
  } else if (original.pc || original.xbox) {
    const bool samePlatform = pc ? original.pc : original.xbox;
    const bool originalPc = samePlatform ? pc : original.pc;
    plan.original = toUtf8(originalPc ? original.pcPath : original.xboxPath);
    plan.originalVariant = originalPc ? formats::Variant::pc : formats::Variant::xbox;
  }
  return true;
}

// The form in which two paths that name one file are equal, case folded where the system folds
// it (Sky.img.tga and SKY.IMG.tga are one file on Windows).
std::string canonical(Resolver& resolver, const std::string& path) {
  return platform::foldCase(toUtf8(resolved(resolver, toPath(path))));
}

// Keeps a small input's bytes in the plan while the batch's block has room for them.
void keep(Plan& plan, std::span<const uint8_t> bytes, Holding* holding) {
  if (holding == nullptr || bytes.empty()) return;
  uint64_t at = holding->used.load();
  do {
    if (holding->capacity - at < bytes.size()) return;
  } while (!holding->used.compare_exchange_weak(at, at + bytes.size()));
  // Taken when first needed; its pages only as they are filled.
  std::call_once(holding->made, [&] {
    holding->block =
        std::make_unique_for_overwrite<uint8_t[]>(static_cast<std::size_t>(holding->capacity));
  });
  uint8_t* const into = holding->block.get() + at;
  std::copy(bytes.begin(), bytes.end(), into);
  plan.held = {into, bytes.size()};
}

}  // namespace

Plan planJob(const Job& job, const Options& options, Resolver* resolver, Holding* holding) {
  Plan plan;
  plan.outcome.input = job.path;
  plan.outcome.action = job.action;
  plan.outcome.dryRun = options.dryRun;
  plan.folder = job.folder;
  plan.inputKey = job.key;
  if (!job.problem.empty()) {
    plan.outcome = failure(plan.outcome, job.problem);
    return plan;
  }
  if (!job.sameAs.empty()) {
    plan.outcome.result = Result::skipped;
    plan.outcome.message = sameFileText(job.sameAs);
    return plan;
  }

  platform::InputFile file;
  formats::ImgHeader header{};
  platform::FileError opened = platform::openInput(job.path, file);
  if (!opened.failed()) opened = platform::readHead(file, header);
  if (opened.failed()) {
    plan.outcome = failure(plan.outcome, "cannot open it: " + faultText(opened));
    plan.outcome.fileError = opened;
    return plan;
  }
  closeInput(file);
  const bool sized = file.regular;  // a stream's size is not known before it is read
  const uint64_t size = file.size;
  const std::span<const uint8_t> whole = platform::readWhole(file)
                                             ? std::span<const uint8_t>(file.consumed)
                                             : std::span<const uint8_t>();

  Action& action = plan.outcome.action;
  if (action == Action::none) {
    if (formats::detectVariant(header) || isImgName(job.path)) {
      action = Action::exportImg;
    } else if (isTgaName(job.path)) {
      action = Action::importTga;
    } else {
      plan.outcome.result = Result::skipped;
      plan.outcome.message = "skipped: neither an IMG file nor a .tga file";
      return plan;
    }
  }
  if (action == Action::info) {
    plan.pending = true;
    plan.cost = memoryCost(action, header, sized, size, false, false);
    return plan;
  }
  // A file too short for the header it needs says so, whatever its header's bytes would mean.
  const bool exporting = action == Action::exportImg;
  const std::size_t headerSize = exporting ? formats::kImgHeaderSize : formats::kTgaHeaderSize;
  if (sized && size < headerSize) {
    plan.outcome =
        failure(plan.outcome, tooShortText(size, exporting ? "an IMG" : "a TGA", headerSize));
    return plan;
  }
  if (!(action == Action::exportImg ? planExport(plan, header, options)
                                    : planImport(plan, options))) {
    return plan;
  }
  // Inside -o DIR nothing is written outside it through a link; beside the inputs links are
  // followed, as texout and texin follow them.
  Resolver own;
  Resolver& shared = resolver ? *resolver : own;
  const std::filesystem::path real =
      resolvedOutput(shared, toPath(plan.outcome.output), plan.outputExists);
  if (resolver != nullptr) plan.outputKey = platform::foldCase(toUtf8(real));
  if (!options.outputDir.empty()) {
    if (const std::string outside = outsideThroughLink(real, options.outputDir, shared);
        !outside.empty()) {
      plan.outcome = failure(plan.outcome, "its output " + plan.outcome.output + " leads to " +
                                               outside + " through a link, outside " +
                                               options.outputDir + "; nothing was written");
      return plan;
    }
  }
  plan.pending = true;
  plan.cost = memoryCost(action, header, sized, size, plan.paletted, options.quantize);
  keep(plan, whole, holding);
  return plan;
}

void refuseClashes(std::vector<Plan>& plans, const std::function<bool(Plan&)>& passes) {
  if (plans.size() < 2) return;
  Resolver resolver;
  std::map<std::string, std::string> inputs;
  for (const Plan& plan : plans) {
    inputs.emplace(plan.inputKey.empty() ? canonical(resolver, plan.outcome.input) : plan.inputKey,
                   plan.outcome.input);
  }
  std::map<std::string, std::vector<Plan*>> byOutput;
  for (Plan& plan : plans) {
    if (!plan.pending || plan.outcome.output.empty()) continue;
    const std::string key =
        plan.outputKey.empty() ? canonical(resolver, plan.outcome.output) : plan.outputKey;
    if (const auto input = inputs.find(key); input != inputs.end()) {
      plan.outcome = failure(plan.outcome, "its output " + plan.outcome.output + " is " +
                                               input->second + ", an input of this run");
      plan.pending = false;
    } else {
      byOutput[key].push_back(&plan);
    }
  }
  for (auto& [key, claims] : byOutput) {
    if (claims.size() < 2) continue;
    // A file that fails its own checks claims nothing; the first of the others keeps the output.
    const Plan* first = nullptr;
    for (Plan* plan : claims) {
      if (passes && !passes(*plan)) continue;
      if (first == nullptr) {
        first = plan;
        continue;
      }
      std::string message =
          "its output " + plan->outcome.output + " is also the output of " + first->outcome.input;
      if (plan->outcome.action == Action::exportImg && first->outcome.action == Action::exportImg)
        message += "; use -k to keep the platform in each TGA's name";
      plan->outcome = failure(plan->outcome, message);
      plan->pending = false;
    }
  }
}

}  // namespace texbatch
