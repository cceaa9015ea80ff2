#include "commands.h"

int cmdCatalog(const ToolArgs &) { return usageError("catalog: not available yet"); }
