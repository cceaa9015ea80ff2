// lumvex-tool qz: looks into and makes missing-character stores (qz.dat).
#include "commands.h"

#include "build_files.h"
#include "build_qzfile.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/picture.h"
#include "reader/uqz.h"

#include <cstdio>

namespace {

// False with a message when DIR holds no store: the reader would quietly show no pictures, but a
// user asking the tool about a store wants to know that it is not there.
bool loadStore(FQzClass &store, const std::string &dir, platform::Status &index) {
    // Store folders are held in the ANSI code page, while DIR arrives in the system's own file
    // name encoding.
    store.Dir = platform::withTrailingSlash(platform::ansiFromNative(dir));
    index = store.Load();
    // A load that failed after reading some entries still returns true. The failure stays in
    // index, and the caller has to look at it after using the entries.
    if (!index.ok && store.items().empty()) {
        std::fprintf(stderr, "lumvex-tool qz: %s\n", platform::ansiToUtf8(index.error).c_str());
        return false;
    }
    return true;
}

int qzList(const ToolArgs &args) {
    if (args.size() != 2) return usageError("usage: qz list DIR");
    FQzClass store;
    platform::Status index;
    if (!loadStore(store, args[1], index)) return 1;
    for (const auto &[name, item] : store.items()) {
        std::printf("%s\t%u\t%u\t%s\n", platform::ansiToUtf8(name).c_str(), item->FOffset,
                    item->FSize, platform::ansiToUtf8(item->FDescription).c_str());
    }
    // The entries before the damage are listed, but the listing is not the whole store.
    if (!index.ok) {
        // Standard output may be buffered when it goes to a pipe or file; flushing first keeps the
        // listed entries ahead of the error where both streams end up in one place.
        std::fflush(stdout);
        std::fprintf(stderr, "lumvex-tool qz: %s\n", platform::ansiToUtf8(index.error).c_str());
        return 1;
    }
    return 0;
}

int qzGet(const ToolArgs &args) {
    if (args.size() != 4) return usageError("usage: qz get DIR NAME OUT");
    FQzClass store;
    platform::Status index;
    if (!loadStore(store, args[1], index)) return 1;
    // The store's names are in the ANSI code page, so NAME is converted before the lookup; the
    // messages below use the argument as typed.
    const FQzItem *item = store.Find(platform::utf8ToAnsi(args[2]));
    if (!item) {
        std::fprintf(stderr, "lumvex-tool qz: no entry named %s\n", args[2].c_str());
        // With a damaged index the entry may lie beyond the part that was read, so the load error
        // is shown beside the failed lookup.
        if (!index.ok)
            std::fprintf(stderr, "lumvex-tool qz: %s\n", platform::ansiToUtf8(index.error).c_str());
        return 1;
    }
    const std::string bytes = store.rawData(*item);
    // An empty result stands for both cases named in the message, so an entry of zero length is
    // reported as an error and OUT is not written.
    if (bytes.empty()) {
        std::fprintf(stderr, "lumvex-tool qz: the data of %s lie outside the file or are empty\n",
                     args[2].c_str());
        return 1;
    }
    if (const platform::Status s = platform::writeNativeFileAtomic(args[3], bytes); !s.ok) {
        std::fprintf(stderr, "lumvex-tool qz: %s\n", s.error.c_str());
        return 1;
    }
    return 0;
}

// NAME=GIF[:DESCRIPTION]: the name ends at the first '=', the picture's path at the next ':'.
int qzPack(const ToolArgs &args) {
    // The counts include the subcommand itself: args[0] is "pack", args[1] the folder, and the
    // pictures start at index 2.
    if (args.size() < 3) return usageError("usage: qz pack OUTDIR NAME=GIF[:DESCRIPTION]...");
    buildtool::QzEntries entries;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string &argument = args[i];
        const size_t eq = argument.find('=');
        // Refuses an argument without '=', with an empty name, or with nothing after the '='.
        if (eq == std::string::npos || eq == 0 || eq + 1 == argument.size())
            return usageError("qz pack: '" + argument + "' is not NAME=GIF[:DESCRIPTION]");
        // For "a=b.gif:Some text", eq is 1 and colon is 7, so the path is the 5 characters from
        // position 2, "b.gif", and the description is "Some text". A path therefore cannot hold a
        // colon, but a description can, since only the first one after the '=' splits.
        const size_t colon = argument.find(':', eq + 1);
        const std::string name = platform::utf8ToAnsi(argument.substr(0, eq));
        const std::string path = argument.substr(
            eq + 1, colon == std::string::npos ? std::string::npos : colon - eq - 1);
        const std::string description = colon == std::string::npos
                                            ? std::string()
                                            : platform::utf8ToAnsi(argument.substr(colon + 1));
        buildtool::QzEntry entry;
        entry.description = description;
        std::string error;
        if (!buildtool::readFile(path, entry.data, error)) {
            std::fprintf(stderr, "lumvex-tool qz: %s\n", error.c_str());
            return 1;
        }
        // A picture the reader could not decode would only show as its bracketed name.
        platform::Picture probe;
        if (!probe.loadFromData(entry.data, "GIF")) {
            std::fprintf(stderr, "lumvex-tool qz: %s: not a GIF picture\n", path.c_str());
            return 1;
        }
        // emplace keeps the first entry when the name is already present and reports false, which
        // ends the command instead of silently losing one of the two pictures.
        if (!entries.emplace(name, std::move(entry)).second) {
            std::fprintf(stderr, "lumvex-tool qz: the name %s is given twice\n",
                         argument.substr(0, eq).c_str());
            return 1;
        }
    }
    // The folder is made only after every argument has been read and checked, so a bad picture
    // leaves neither a new folder nor a changed store behind.
    const std::string folder = platform::withTrailingSlash(args[1]);
    if (!platform::makeFolder(platform::ansiFromNative(folder))) {
        std::fprintf(stderr, "lumvex-tool qz: cannot create the folder %s\n", args[1].c_str());
        return 1;
    }
    std::string error;
    if (!buildtool::writeQzFile(folder + "qz.dat", entries, error)) {
        std::fprintf(stderr, "lumvex-tool qz: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

// The whole argument list is passed on, subcommand included, and each handler checks its own
// count. Without arguments the name is empty, matches nothing and leads to the usage text.
int cmdQz(const ToolArgs &args) {
    const std::string sub = args.empty() ? std::string() : args[0];
    if (sub == "list") return qzList(args);
    if (sub == "get") return qzGet(args);
    if (sub == "pack") return qzPack(args);
    return usageError(
        "usage: qz list DIR | qz get DIR NAME OUT | qz pack OUTDIR NAME=GIF[:DESCRIPTION]...");
}
