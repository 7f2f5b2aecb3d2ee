// The library printing to the console itself, which only its front ends do.
#include "platform/console.h"
#include "convert/report.h"
