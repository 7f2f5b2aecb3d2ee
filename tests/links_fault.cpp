// A program that waits on the console: the link check (tests/links.cmake) must name its pause.
#include "platform/console.h"

int main() {
  platform::pause();
  return 0;
}
