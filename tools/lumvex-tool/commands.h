#pragma once
// The subcommands of lumvex-tool. Each takes its arguments as UTF-8 (the program name and the
// subcommand's name removed) and returns the process exit status. Output formats are a public
// interface that users' scripts parse: change them only with care.

#include <string>
#include <vector>

using ToolArgs = std::vector<std::string>;

int cmdCatalog(const ToolArgs &args);
int cmdDecode(const ToolArgs &args);
int cmdTokens(const ToolArgs &args);
int cmdSearch(const ToolArgs &args);
int cmdQz(const ToolArgs &args);
int cmdBuild(const ToolArgs &args);
int cmdRender(const ToolArgs &args);
int cmdLayout(const ToolArgs &args);
int cmdExport(const ToolArgs &args);
int cmdPrint(const ToolArgs &args);
int cmdIndex(const ToolArgs &args);

// The absolute CP936 catalog folder, ending in '/', of a folder given on the command line: the
// key of its index.
std::string toolCatalogFolder(const std::string &utf8Dir);

// Prints "lumvex-tool: message" to standard error and returns 2, for usage errors.
int usageError(const std::string &message);
