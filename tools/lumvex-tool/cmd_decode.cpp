#include "commands.h"

int cmdDecode(const ToolArgs &) { return usageError("decode: not available yet"); }
