// The gallery's page drawing on the converters, a folder of its own layer.
#include "convert/report.h"
#include "formats/image.h"
