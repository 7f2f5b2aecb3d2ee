// Every include here goes down the layers and is not a fault.
#include "convert/report.h"
#include "platform/files.h"
#include "shell/entry.h"
