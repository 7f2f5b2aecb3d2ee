// A converter that prints through the shell: points up the layers.
#include "convert/report.h"
#include "formats/img.h"
#include "shell/console.h"
