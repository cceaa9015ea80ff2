#include "commands.h"

int cmdQz(const ToolArgs &) { return usageError("qz: not available yet"); }
