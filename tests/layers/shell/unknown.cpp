// A folder the layer table does not know.
#include "gadgets/gadget.h"
