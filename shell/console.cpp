/*
 * Builds framed lines as strings, each with its own line end, joins them into blocks and hands
 * each block to print in one call. Nothing here pads or cuts, so the right edge lines up only when
 * the text is kTextWidth bytes long once its number is filled in.
 */
#include "shell/console.h"

#include "platform/console.h"

namespace shell {
namespace {

constexpr std::size_t kLineWidth = kTextWidth + 4;
constexpr std::string_view kFrameEdge = "\xB0\xB0";
constexpr std::string_view kPlaceholder = "%i";

}  // namespace

void print(Console& console, std::string_view bytes) {
  if (console.capture != nullptr) {
    console.capture->append(bytes);
  } else {
    platform::writeConsole(bytes);
  }
}

std::string shadeLine() {
  return std::string(kLineWidth, kShade) + '\n';
}

std::string blankLine() {
  return textLine(std::string(kTextWidth, ' '));
}

std::string textLine(std::string_view text) {
  std::string line(kFrameEdge);
  line += text;
  line += kFrameEdge;
  line += '\n';
  return line;
}

std::string detailLine(std::string_view text, int64_t value) {
  std::string filled(text);
  const std::size_t at = filled.find(kPlaceholder);
  // Only the first placeholder is filled: 7 in a 41-byte text leaves 40 bytes, while a text
  // without one is framed as it stands.
  if (at != std::string::npos) filled.replace(at, kPlaceholder.size(), std::to_string(value));
  return textLine(filled);
}

void printBlock(Console& console, Block kind, std::initializer_list<std::string> body) {
  std::string block;
  if (kind == Block::boxed) block += shadeLine();
  block += blankLine();
  for (const std::string& line : body) block += line;
  block += blankLine();
  block += shadeLine();
  print(console, block);
}

bool refuse(Console& console, std::string_view text) {
  printBlock(console, Block::message, {textLine(text)});
  return false;
}

}  // namespace shell
