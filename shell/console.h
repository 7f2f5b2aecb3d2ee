// Framed console output. Every message stands in a frame of shade bytes (0xB0) 44 columns wide:
// full shade lines, blank frame lines and framed text lines of exactly 40 characters, printed
// in two block patterns (a message block, and a boxed one that opens with a full shade line).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace shell {

inline constexpr char kShade = '\xB0';
inline constexpr std::size_t kTextWidth = 40;  // between the two pairs of shade bytes

// Where output goes: the platform console, or a string when capture is set (tests).
struct Console {
  std::string* capture = nullptr;
};

void print(Console& console, std::string_view bytes);

std::string shadeLine();
std::string blankLine();
std::string textLine(std::string_view text);
// A framed line whose text holds one "%i", replaced by the number in plain decimal. A number of
// another digit count than the text expects shifts the closing shade bytes; nothing is cut.
std::string detailLine(std::string_view text, int64_t value);

enum class Block { message, boxed };
// Prints the block in one write: [full shade line,] blank line, body, blank line, full shade line.
void printBlock(Console& console, Block kind, std::initializer_list<std::string> body);

// Prints a message block of one text line and returns false: how a converter gives up.
bool refuse(Console& console, std::string_view text);

// Width of a detail line's text once a number of `digits` digits stands in for "%i".
constexpr std::size_t detailWidth(std::string_view text, std::size_t digits) {
  return text.size() - 2 + digits;
}

}  // namespace shell
