// A front end that reaches into the conversion's records instead of using its API.
#include "convert/internal/export.h"
