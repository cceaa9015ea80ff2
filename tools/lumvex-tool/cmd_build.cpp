#include "commands.h"

int cmdBuild(const ToolArgs &) { return usageError("build: not available yet"); }
