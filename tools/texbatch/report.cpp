/*
 * Turns the outcome of each job into a line of words or a JSON object, prints it and keeps the
 * count. Reporter::add is the way in: it tallies the outcome, has reportLine or jsonLine build the
 * text, and picks the stream. Lines leave through writeLine, which escapes what a console would
 * act on and asks the batch to stop when the output is closed. Reporter::finish prints the tally
 * that add has built up, so it belongs after the last add. Neither the tally nor clock() is
 * guarded, so a Reporter is to be used from one thread.
 */
#include "tools/texbatch/report.h"

#include "platform/stop.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "platform/console.h"
#include "platform/files.h"
#include "texture/words.h"

namespace texbatch {
namespace {

using texture::platformName;

// A side that was never learnt is shown as 0.
std::string size(const Outcome& o) {
  return std::to_string(o.width.value_or(0)) + " x " + std::to_string(o.height.value_or(0));
}

// An absent flag counts as unpaletted, and an absent count as 0: "paletted, 0 colours". Only a
// count of exactly 1 takes the singular.
std::string palette(const Outcome& o) {
  if (!o.paletted.value_or(false)) return "unpaletted";
  const int count = o.paletteCount.value_or(0);
  return "paletted, " + std::to_string(count) + (count == 1 ? " colour" : " colours");
}

// A set variant marks the input as an IMG; without one it is a picture, and whatever is not PNG is
// called TGA. The canvas is mentioned for an IMG alone, the file size for either when known.
std::string infoText(const Outcome& o) {
  std::string text;
  if (o.variant) {
    text = std::string(platformName(*o.variant)) + " IMG, " + palette(o) + ", " + size(o);
    if (o.canvasWidth) {
      text += ", canvas " + std::to_string(*o.canvasWidth) + " x " +
              std::to_string(o.canvasHeight.value_or(0));
    }
  } else {
    text = (o.kind == texture::InputKind::png ? "PNG, " : "TGA, ") + o.form + ", " + size(o);
  }
  return o.fileSize ? text + ", " + std::to_string(*o.fileSize) + " bytes" : text;
}

// reportLine sends info outcomes to infoText, so here an action is a gallery picture, an export,
// or else worded as an import. The gallery returns early because its sentence names no output.
std::string convertedText(const Outcome& o) {
  if (o.action == Action::gallery) {
    std::string text = o.dryRun ? "would show (" : "shown (";
    if (o.variant) text += std::string(platformName(*o.variant)) + ", ";
    return text + size(o) + ", " + palette(o) + ")";
  }
  const bool exported = o.action == Action::exportImg;
  std::string text = o.dryRun ? (exported ? "would export to " : "would import to ")
                              : (exported ? "exported to " : "imported to ");
  text += o.output + " (";
  if (o.variant) text += std::string(platformName(*o.variant)) + ", ";
  return text + size(o) + ", " + palette(o) + ")";
}

// "798 colours reduced to 256 (RMSE 1.9)", and "; 40 colours under full transparency made one";
// the latter alone where nothing visible changed.
std::string reductionText(const Outcome& o) {
  const std::string merged = std::to_string(o.transparentColorsMerged.value_or(0)) +
                             " colours under full transparency made one";
  // A missing RMSE is the sign that no visible colour was reduced, so the before and after counts
  // are left out too.
  if (!o.rmse) return merged;
  char rmse[32];
  std::snprintf(rmse, sizeof rmse, "%.1f", o.rmse.value_or(0));
  std::string text = std::to_string(o.colorsBefore.value_or(0)) + " colours reduced to " +
                     std::to_string(o.colorsAfter.value_or(0)) + " (RMSE " + rmse + ")";
  if (o.transparentColorsMerged.value_or(0) > 0) text += "; " + merged;
  return text;
}

}  // namespace

namespace {

// The length of the valid UTF-8 sequence at text[i], 0 when the byte begins none.
std::size_t utf8Length(std::string_view text, std::size_t i) {
  // Plain char may be signed; without the cast, bytes from 0x80 up would be negative and the
  // shifts and comparisons below would misjudge them.
  const auto c = static_cast<unsigned char>(text[i]);
  // The high bits of the first byte give the length: 0xE2 >> 4 is 0xE, so three bytes. A
  // continuation byte such as 0x85 matches no case and gives 0.
  const std::size_t length = c < 0x80           ? 1
                             : (c >> 5) == 0x6  ? 2
                             : (c >> 4) == 0xE  ? 3
                             : (c >> 3) == 0x1E ? 4
                                                : 0;
  // The size test must come before the loop, which reads up to text[i + length - 1]. 0xC0 and 0xC1
  // could only begin overlong forms, and a byte above 0xF4 would lie past U+10FFFF.
  if (length == 0 || i + length > text.size() || c == 0xC0 || c == 0xC1 || c > 0xF4) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    // Every following byte must have the form 10xxxxxx; the mask keeps the two top bits.
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// A control character: C0, DEL, or C1 (U+0080 to U+009F, two bytes in UTF-8).
bool isControl(std::string_view text, std::size_t i, std::size_t length) {
  // Expects a length that utf8Length returned for this position and that is not 0. For two bytes,
  // C2 80 to C2 9F are the controls, while C2 A0, the no-break space, passes.
  const auto c = static_cast<unsigned char>(text[i]);
  if (length == 1) return c < 0x20 || c == 0x7F;
  return length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
}

}  // namespace

// Copies valid sequences whole and writes the rest byte by byte: a tab becomes \x09, and U+0085
// becomes \xc2\x85. A backslash already in the text is kept as it is, so the result is for reading
// and cannot be turned back.
std::string shownOnConsole(std::string_view line) {
  std::string shown;
  shown.reserve(line.size());
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t length = utf8Length(line, i);
    if (length != 0 && !isControl(line, i, length)) {
      shown.append(line, i, length);
      i += length;
      continue;
    }
    // An invalid byte has length 0 but still counts as one, here and in the step below; otherwise
    // the loop would never move on.
    for (std::size_t k = 0; k < std::max<std::size_t>(length, 1); ++k) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(line[i + k]));
      shown += escaped;
    }
    i += std::max<std::size_t>(length, 1);
  }
  return shown;
}

// A report that cannot be written (its reader went away: texbatch ... | head) stops the batch.
void writeLine(platform::Stream stream, const std::string& line) {
  // The newline is added after the escaping, which would otherwise turn it into \x0a.
  if (!platform::writeText(stream, shownOnConsole(line) + "\n")) {
    platform::requestStopForClosedOutput();
  }
}

// Appends to out, quotes included. Quotes and backslashes are handled first, since isControl does
// not catch them and JSON needs them escaped.
void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    const std::size_t length = utf8Length(text, i);
    if (length != 0 && isControl(text, i, length)) {
      // Valid JSON as they are, but a console that shows the line would act on them.
      char escaped[8];
      const unsigned code = length == 1 ? c : static_cast<unsigned char>(text[i + 1]);
      std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
      out += escaped;
      i += length;
    } else if (length != 0) {
      out.append(text, i, length);
      i += length;
    } else {
      // Steps one byte only, so valid text right after a bad byte is kept; two bad bytes give two
      // replacement characters.
      out += "\\ufffd";
      ++i;
    }
  }
  out += '"';
}

// Tells a fresh object by its length alone, so out must hold this one object from its "{" on. With
// other text in front, the first member would get a stray comma.
void appendJsonName(std::string& out, std::string_view name) {
  if (out.size() > 1) out += ',';
  appendJsonString(out, name);
  out += ':';
}

namespace {

// An absent value is written as null, so the member is still there for a reader. The bool branch
// is needed because std::to_string would print 1 or 0.
template <typename T>
void optionalField(std::string& out, std::string_view name, const std::optional<T>& value) {
  appendJsonName(out, name);
  if (!value)
    out += "null";
  else if constexpr (std::is_same_v<T, bool>)
    out += *value ? "true" : "false";
  else
    out += std::to_string(*value);
}

// "12:41:07", the local time.
std::string clock() {
  const std::time_t now = std::time(nullptr);
  // This text stays when localtime gives null; otherwise the eight characters of the time and
  // their null fit in the 16.
  char text[16] = "??:??:??";
  // localtime's result is shared: lines are only printed on one thread.
  if (const std::tm* local = std::localtime(&now))
    std::strftime(text, sizeof text, "%H:%M:%S", local);
  return text;
}

// With no default label, a compiler that warns about unhandled enumerators points out a newly
// added action.
std::string_view actionName(Action action) {
  switch (action) {
    case Action::exportImg:
      return "export";
    case Action::importPicture:
      return "import";
    case Action::info:
      return "info";
    case Action::gallery:
      return "gallery";
    case Action::none:
      break;
  }
  return "none";
}

// "x.img.tga is unchanged (PC, 2 x 2, unpaletted)"
std::string unchangedText(const Outcome& o) {
  std::string text = o.output + " is unchanged (";
  if (o.variant) text += std::string(platformName(*o.variant)) + ", ";
  return text + size(o) + ", " + palette(o) + ")";
}

}  // namespace

// The complaint is printed even in quiet mode. runBatch calls this once its pool is done and
// before the closing line, and a false makes its exit status 1 even when no file failed.
bool madeDurable() {
  const platform::FileError error = platform::makeWritesDurable();
  if (!error.failed()) return true;
  writeLine(platform::Stream::error, "texbatch: the files written may not have reached the disk: " +
                                         texture::faultText(error));
  return false;
}

std::string reportLine(const Outcome& o) {
  std::string line = o.input + ": ";
  if (o.result == Status::unchanged) {
    line += unchangedText(o);
    if (!o.message.empty()) line += "; " + o.message;
    return line;
  }
  // Skipped, failed and waiting outcomes have no figures to show, so their message is the whole
  // explanation.
  if (o.result != Status::converted) return line + o.message;
  line += o.action == Action::info ? infoText(o) : convertedText(o);
  // colorsBefore decides whether any reduction is told; reductionText then chooses its wording by
  // the RMSE.
  if (o.colorsBefore) line += "; " + reductionText(o);
  if (!o.message.empty()) line += "; " + o.message;
  return line;
}

// Which members appear depends on the action alone, never on which values are known: info adds the
// canvas and file size, an import the colour figures and warnings. Unknown values are null.
std::string jsonLine(const Outcome& o) {
  std::string out = "{";
  appendJsonName(out, "input");
  appendJsonString(out, o.input);
  appendJsonName(out, "output");
  if (o.output.empty())
    out += "null";
  else
    appendJsonString(out, o.output);
  appendJsonName(out, "action");
  appendJsonString(out, actionName(o.action));
  appendJsonName(out, "result");
  // Only a converted outcome changes its word in a dry run, to "planned"; the final branch takes
  // in whatever the tests before it leave.
  appendJsonString(out, o.result == Status::converted   ? (o.dryRun ? "planned" : "converted")
                        : o.result == Status::unchanged ? "unchanged"
                        : o.result == Status::skipped   ? "skipped"
                        : o.result == Status::waiting   ? "waiting"
                                                        : "failed");
  appendJsonName(out, "platform");
  if (o.variant)
    appendJsonString(out, *o.variant == texture::Variant::pc ? "pc" : "xbox");
  else
    out += "null";
  optionalField(out, "width", o.width);
  optionalField(out, "height", o.height);
  optionalField(out, "paletted", o.paletted);
  optionalField(out, "palette_count", o.paletteCount);
  if (o.action == Action::info) {
    optionalField(out, "canvas_width", o.canvasWidth);
    optionalField(out, "canvas_height", o.canvasHeight);
    optionalField(out, "file_size", o.fileSize);
  }
  if (o.action == Action::importPicture) {
    optionalField(out, "colors_before", o.colorsBefore);
    optionalField(out, "colors_after", o.colorsAfter);
    optionalField(out, "transparent_colors_merged", o.transparentColorsMerged);
    appendJsonName(out, "rmse");
    if (o.rmse) {
      // Three decimals here, one in the worded report: 1.94 is 1.940 here and 1.9 there.
      char rmse[32];
      std::snprintf(rmse, sizeof rmse, "%.3f", *o.rmse);
      out += rmse;
    } else {
      out += "null";
    }
    appendJsonName(out, "warnings");
    out += '[';
    for (std::size_t i = 0; i < o.warnings.size(); ++i) {
      if (i != 0) out += ',';
      appendJsonString(out, o.warnings[i]);
    }
    out += ']';
  }
  appendJsonName(out, "message");
  appendJsonString(out, o.message);
  return out + "}";
}

// Reads are worded the same in a dry run. The unchanged count is named for conversions only.
std::string closingLine(const Tally& t, bool dryRun, Count count) {
  const char* done = count == Count::reads ? " read, " : dryRun ? " to convert, " : " converted, ";
  std::string line = std::to_string(t.converted) + done;
  if (count == Count::conversions) line += std::to_string(t.unchanged) + " unchanged, ";
  return line + std::to_string(t.skipped) + " skipped, " + std::to_string(t.failed) + " failed";
}

void Reporter::add(const Outcome& outcome) {
  // Taken once, so that an outcome's line and its warnings carry the same time.
  const std::string time = timed ? clock() : std::string();
  auto print = [&](platform::Stream stream, const std::string& line) {
    if (!timed) return writeLine(stream, line);
    // substr(1) drops the "{" of jsonLine, so the time becomes the first member: {"input":...
    // turns into {"time":"12:41:07","input":... The comma is right only because jsonLine always
    // writes members.
    if (json) return writeLine(stream, "{\"time\":\"" + time + "\"," + line.substr(1));
    writeLine(stream, time + " " + line);
  };
  switch (outcome.result) {
    case Status::converted:
      ++tally.converted;
      break;
    case Status::unchanged:
      ++tally.unchanged;
      break;
    case Status::skipped:
      ++tally.skipped;
      break;
    case Status::failed:
      ++tally.failed;
      break;
    // Reported but not counted, since a waiting file has no final result yet.
    case Status::waiting:
      break;
  }
  // JSON ignores quiet and sends failures to standard output as well, so the stream holds one
  // object per outcome.
  if (json) return print(platform::Stream::out, jsonLine(outcome));
  // Failures are printed even when quiet, and nothing further is printed for them.
  if (outcome.result == Status::failed) return print(platform::Stream::error, reportLine(outcome));
  if (!quiet) print(platform::Stream::out, reportLine(outcome));
  // Shown with -q too: a warning is what a modder must not miss.
  for (const std::string& warning : outcome.warnings)
    print(platform::Stream::error, outcome.input + ": warning: " + warning);
}

// JSON output gets no closing line, as a line of words would break a reader that expects an object
// on each.
void Reporter::finish(bool dryRun, Count count) {
  if (json) return;
  if (!quiet) {
    writeLine(platform::Stream::out,
              (timed ? clock() + " " : std::string()) + closingLine(tally, dryRun, count));
  }
}

}  // namespace texbatch
