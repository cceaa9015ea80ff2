/*
 * Gives commands one return statement for both message and exit status.
 */
#include "commands.h"

#include <cstdio>

int usageError(const std::string &message) {
    std::fprintf(stderr, "lumvex-tool: %s\n", message.c_str());
    return 2;
}
