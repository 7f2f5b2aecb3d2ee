// A format that uses the tile order, a layer above it.
#include "tileorder/tileorder.h"
