// texout: an IMG texture to a 32-bit TGA image.
#include "shell/entry.h"
#include "shell/report.h"
#include "shell/texts.h"

// What sets the tool apart is a constant table of texts, file filter, argument limit and
// conversion function; shell::run gets it with the command line, and its result is the exit code.
int main(int argc, char** argv) {
  static constexpr shell::Tool kTexout = {
      .title = shell::texts::kTexoutTitle,
      .promptLines = shell::texts::kTexoutPrompt,
      .usage =
          "USAGE: texout.exe [input.img] [game]\n"
          "game\tFor DRAV-PC or DRAV-XBOX? 1/2\n",
      .filter = {"IMG File (*.img *img.wpc *img.xbx)", "*.img;*img.wpc;*img.xbx"},
      .maxArguments = 2,
      .convert = shell::exportToConsole,
  };
  return shell::run(kTexout, argc, argv);
}
