#include "commands.h"

int cmdTokens(const ToolArgs &) { return usageError("tokens: not available yet"); }
