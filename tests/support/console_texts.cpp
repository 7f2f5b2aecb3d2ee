/*
 * Composes the expected console output from small pieces. framed and detail each make one finished
 * line, messageBlock and boxedBlock put blank and shade lines around lines that are already
 * framed, and the banner and details functions fill those blocks. Blocks add no side frames to
 * their body, so a bare text must go through framed first.
 */
#include "tests/support/console_texts.h"

namespace testsupport {

std::string shade() {
  // 44 is the 40 characters of a text plus the two frame bytes on either side.
  return std::string(44, '\xB0') + "\n";
}
std::string blank() {
  return framed(std::string(40, ' '));
}
std::string framed(const std::string& text) {
  return "\xB0\xB0" + text + "\xB0\xB0\n";
}
std::string detail(const std::string& before, int64_t value, const std::string& after) {
  return "\xB0\xB0" + before + std::to_string(value) + after + "\xB0\xB0\n";
}

std::string messageBlock(const std::string& body) {
  return blank() + body + blank() + shade();
}
std::string boxedBlock(const std::string& body) {
  return shade() + messageBlock(body);
}
std::string message(const std::string& text) {
  return messageBlock(framed(text));
}
std::string boxed(const std::string& text) {
  return boxedBlock(framed(text));
}

std::string banner(bool texout) {
  return boxedBlock(framed(lines::kPlatforms) +
                    framed(texout ? lines::kTexoutTitle : lines::kTexinTitle));
}

std::string exportDetails(bool pc, int64_t width, int64_t height) {
  // The size is counted at 4 bytes a pixel in 64 bits: 640 x 480 shows 1228800.
  const std::string body = framed(pc ? "         DRAV-PC IMG Details...         "
                                     : "       DRAV-XBOX IMG Details...         ") +
                           blank() + detail("          Width: ", width, "px                  ") +
                           detail("         Height: ", height, "px                  ") +
                           detail("     Image Size: ", width * height * 4, "                ");
  return pc ? boxedBlock(body) : messageBlock(body);
}

std::string importDetails(bool pc, int64_t width, int64_t height, bool compressed) {
  // Both variants are boxed here, unlike in exportDetails; only the title line differs between
  // them.
  return "\n" +
         boxedBlock(framed(pc ? "          DRAV-PC IMG Details...        "
                              : "        DRAV-XBOX IMG Details...        ") +
                    blank() + detail("           Width: ", width, "px                 ") +
                    detail("          Height: ", height, "px                 ") +
                    detail("      Compressed: ", compressed ? 1 : 0, "                     ") +
                    detail("      Image Size: ", width * height * 4, "               "));
}

}  // namespace testsupport
