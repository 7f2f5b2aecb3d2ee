/*
 * Turns a list of paths, from a file or from standard input, into UTF-8 paths in a run's options.
 * One encoding is settled for the whole list before any line is looked at: UTF-16 is converted
 * whole and then split, while console text is split first and converted line by line. A list with
 * a problem adds nothing to the options. takePathsAsOpened comes after addPathList, so that listed
 * paths are respelled along with the others.
 */
#include "tools/texbatch/lists.h"

#include <cstdint>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/pathnames.h"

namespace texbatch {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleMark = "\xFF\xFE";
// Both UTF-16 marks are two bytes long, and pathsOfList counts on that when it removes either by
// the length of one.
constexpr std::string_view kUtf16BigMark = "\xFE\xFF";

enum class Encoding { utf8, utf16Little, utf16Big, consoleCodePage };

// True for 0x80 to 0xBF, the bytes whose top two bits are 10.
bool isContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// Whether the bytes are UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
bool isUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The lead byte alone gives the length: 0xE2 gives 3. Zero refuses a byte that can start
    // nothing: 0x80 to 0xBF only continue, 0xC0 and 0xC1 would start longer forms of ASCII, and
    // 0xF5 and up would pass U+10FFFF.
    const std::size_t length = lead < 0xC2   ? 0
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                               : lead < 0xF5 ? 4
                                             : 0;
    // A character cut off by the end is refused here, which also keeps the reads of bytes[i + k]
    // and bytes[i + 1] inside the view.
    if (length == 0 || bytes.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if (!isContinuation(static_cast<unsigned char>(bytes[i + k]))) return false;
    }
    // The second byte's range rules out the longer forms, the surrogates and past U+10FFFF.
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    // For example, ED A0 80 would be the surrogate U+D800, and E0 80 80 a three-byte form of
    // U+0000.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90)) {
      return false;
    }
    i += length;
  }
  return true;
}

// Expects a code up to 0x10FFFF that is no surrogate, and checks neither; fromUtf16 passes only
// such codes. U+00E9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
void appendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// UTF-16 after its mark as UTF-8, as far as it can be read; why it cannot be read further, or
// nothing. Lines are split later, on the "\n" this gives.
std::string_view fromUtf16(std::string_view bytes, bool little, std::string& utf8) {
  // The index counts 16-bit units, not bytes; callers keep it below units.
  auto unit = [&](std::size_t i) -> std::uint32_t {
    const auto a = static_cast<unsigned char>(bytes[2 * i]);
    const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
    return static_cast<std::uint32_t>(little ? (a | b << 8) : (a << 8 | b));
  };
  // An odd last byte belongs to no unit: the loop leaves it out, and the return after it reports
  // it.
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    std::uint32_t code = unit(i);
    // A high half counts only with a low half right after it. D83D DE00 gives 0x10000 + (0x3D <<
    // 10) + 0x200 = 0x1F600, and ++i steps over the second unit. A high half at the very end, or a
    // low half alone, falls to the next branch.
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 &&
        unit(i + 1) < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (unit(++i) - 0xDC00);
    } else if (code >= 0xD800 && code < 0xE000) {
      return "is not UTF-16: it holds half of a character pair";
    }
    appendUtf8(utf8, code);
  }
  return bytes.size() % 2 == 0 ? "" : "is cut short in the middle of a UTF-16 character";
}

// The line number (from 1) of the text's byte at offset.
std::size_t lineAt(std::string_view text, std::size_t offset) {
  // With offset at the text's end this is the line still being read: "a\nb" gives 2.
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) line += text[i] == '\n';
  return line;
}

std::string lineProblem(std::size_t line, std::string_view why) {
  return "line " + std::to_string(line) + " " + std::string(why);
}

}  // namespace

PathList pathsOfList(std::string_view bytes) {
  PathList list;
  Encoding encoding = Encoding::utf8;
  if (bytes.starts_with(kUtf8Mark)) {
    bytes.remove_prefix(kUtf8Mark.size());
  } else if (bytes.starts_with(kUtf16LittleMark) || bytes.starts_with(kUtf16BigMark)) {
    encoding = bytes.starts_with(kUtf16LittleMark) ? Encoding::utf16Little : Encoding::utf16Big;
    bytes.remove_prefix(kUtf16LittleMark.size());
  } else if (!isUtf8(bytes)) {
    // A single byte sequence that is not UTF-8, anywhere in the list, moves every line to the
    // console's code page.
    encoding = Encoding::consoleCodePage;
  }
  std::string text;
  if (encoding == Encoding::utf16Little || encoding == Encoding::utf16Big) {
    if (const std::string_view why = fromUtf16(bytes, encoding == Encoding::utf16Little, text);
        !why.empty()) {
      // The lines before the one that cannot be read are read; that one is not.
      list.problem = lineProblem(lineAt(text, text.size()), why);
      // What follows the last line feed is the start of the unreadable line; with no line feed at
      // all, nothing is kept.
      const std::size_t lastEnd = text.rfind('\n');
      text.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
    }
  } else {
    text.assign(bytes);
  }

  std::string_view rest = text;
  // Empty lines are counted too, so that a problem names the line an editor shows. A line feed at
  // the very end starts no further line.
  for (std::size_t number = 1; !rest.empty(); ++number) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    // Done before the test for an empty line, so that a line holding only CR LF is skipped.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    // ASCII text in UTF-16 without a mark passes isUtf8, since NUL is a valid UTF-8 byte, and is
    // caught here. A problem set here replaces one from fromUtf16, rightly, as this line comes
    // earlier.
    if (line.find('\0') != std::string_view::npos) {
      list.problem = lineProblem(
          number, encoding == Encoding::utf16Little || encoding == Encoding::utf16Big
                      ? "holds a NUL character, which no path holds"
                      : "holds a NUL byte, which no path holds (a UTF-16 list needs its byte "
                        "order mark)");
      return list;
    }
    std::string path(line);
    if (encoding == Encoding::consoleCodePage && !platform::fromConsoleText(line, path)) {
      list.problem = lineProblem(number, "is neither UTF-8 nor text of the console's code page");
      return list;
    }
    list.paths.push_back(std::move(path));
  }
  return list;
}

std::string addPathList(Options& options) {
  const std::string& list = options.filesFrom;
  std::string text;
  if (list == "-") {
    if (!platform::readAllInput(text)) return "cannot read the list of paths on standard input";
  } else {
    platform::InputFile file;
    platform::InputBytes bytes;
    platform::FileError error = platform::openInput(list, file);
    // Read only if it opened, so that one test below reports either failure.
    if (!error.failed()) error = platform::readInput(file, platform::kWholeFile, false, bytes);
    if (error.failed())
      return "cannot read the list of paths " + list + ": " + platform::systemText(error);
    text.assign(bytes.bytes.begin(), bytes.bytes.end());
  }
  PathList read = pathsOfList(text);
  const std::string where = list == "-" ? "on standard input" : list;
  if (!read.problem.empty()) return "the list of paths " + where + ": " + read.problem;
  for (std::string& path : read.paths) {
    // Inserted before the move, which leaves path without a dependable value.
    options.listed.insert(path);
    options.paths.push_back(std::move(path));
  }
  const std::string_view folder = list == "-" ? std::string_view(".") : platform::folderOf(list);
  options.listFolder = folder.empty() ? std::string(".") : std::string(folder);
  // The paths given on the command line count as well: an empty list beside one of them is no
  // error.
  if (options.paths.empty()) return "no PATH given (the list " + list + " names none)";
  return {};
}

void takePathsAsOpened(Options& options) {
  for (std::string& path : options.paths) {
    std::string opened = platform::asOpened(path);
    if (opened == path) continue;
    // The set knows paths by their spelling, so it changes together with options.paths. For a path
    // given twice, the second erase finds nothing, and the new spelling is already there.
    if (options.listed.erase(path) > 0) options.listed.insert(opened);
    path = std::move(opened);
  }
}

}  // namespace texbatch
