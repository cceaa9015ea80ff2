// The qz.dat index reader and picture decoding on arbitrary bytes: no crash, no hang, no read
// outside the file.
#include "reader/uqz.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
std::string g_dir;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    // The store reads a file; a private folder in memory keeps the runs fast and apart.
    const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string templ = std::string(base) + "/fuzz_qz.XXXXXX";
    if (!mkdtemp(templ.data())) std::abort();
    g_dir = templ + "/";
    // Image format plugins are found through the application's library paths.
    static QCoreApplication app(*argc, *argv);
    std::atexit([] {
        std::remove((g_dir + "qz.dat").c_str());
        rmdir(g_dir.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::FILE *f = std::fopen((g_dir + "qz.dat").c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    FQzClass store;
    store.Dir = g_dir;
    store.Load();
    int decoded = 0;
    for (const auto &[name, item] : store.items()) {
        if (store.Find(name) != item.get()) std::abort();
        if (auto picture = store.GetPicture(*item); picture && picture->isEmpty()) std::abort();
        // A few pictures per input are enough to reach the decoder; more only slow the run.
        if (++decoded == 4) break;
    }
    return 0;
}
