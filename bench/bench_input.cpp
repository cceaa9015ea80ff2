// bench_input OUT MB: writes MB megabytes of the classics collection's text (benchinput.h) to
// OUT and prints what it wrote, for the run scripts whose programs read a file.
#include "benchinput.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char **argv) {
    if (argc != 3 || std::atoi(argv[2]) <= 0) {
        std::fprintf(stderr, "usage: bench_input OUT MB\n");
        return 1;
    }
    std::string source;
    const std::string text = benchinput::classicsText(
        "bench_input", static_cast<size_t>(std::atoi(argv[2])) << 20, source);
    std::ofstream out(argv[1], std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "bench_input: %s cannot be written\n", argv[1]);
        return 1;
    }
    std::printf("input: %s, %s\n", argv[1], source.c_str());
    return 0;
}
