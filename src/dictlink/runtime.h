#pragma once
// Where the dictionary link keeps its per-user, per-session names.

#include <string>

namespace dictlink {

// $XDG_RUNTIME_DIR when it is an absolute folder of ours that no one else may write, else a
// private folder "/tmp/lumvex-runtime-<uid>" (made 0700 when missing). Native, ending in '/';
// empty when no safe folder can be had.
std::string runtimeFolder();

// Tells runtime folders apart (device and inode in hex); "0" without one. Shared-memory names
// carry it, so a block and the sockets its handle names always belong to one session, the way
// named mappings are local to a session, and a session under test never meets the user's own.
std::string sessionTag();

} // namespace dictlink
