// A folder the layer table does not know.
#include "formats/img.h"
