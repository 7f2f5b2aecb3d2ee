// texin: a 32-bit TGA image to an IMG texture, unpaletted or paletted.
#include "shell/entry.h"
#include "shell/report.h"
#include "shell/texts.h"

int main(int argc, char** argv) {
  static constexpr shell::Tool kTexin = {
      .title = shell::texts::kTexinTitle,
      .promptLines = shell::texts::kTexinPrompt,
      .usage =
          "+ USAGE: texin.exe [input.tga] [game] [compress]\n\n"
          "    game\tFor DRAV-PC or DRAV-XBOX? 1/2\n",
      .filter = {"TGA File (*.tga)", "*.tga"},
      .maxArguments = 3,  // the third, "1", asks for paletted output
      .convert = shell::importToConsole,
  };
  return shell::run(kTexin, argc, argv);
}
