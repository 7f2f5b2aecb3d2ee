// A test that reaches into the conversion's records by accident, and one that it may use.
#include "convert/internal/import.h"
#include "convert/internal/palette.h"
#include "tools/texbatch/anything.h"
