// A format that uses the tile order: a folder of its own layer.
#include "tileorder/tileorder.h"
