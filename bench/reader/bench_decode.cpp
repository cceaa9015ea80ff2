// Decodes a 10 MB file in each encoding with our readers, in one run, against the same work done
// without them, reading the file on both sides. An 8-bit (CP936) file needs no conversion into
// the system's text, only a check for NUL bytes, so its peer is a bare read of the file into
// memory; a UTF file is converted into CP936, so its peer is glibc's iconv (the converter behind
// the iconv command) converting the same file into CP936. Prints the throughput of both, their
// ratio and the spread of the runs, which take turns.
#include "platform/codepage.h"
#include "text/decode.h"

#include "benchgoal.h"
#include "benchtime.h"

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr size_t TargetBytes = 10 * 1000 * 1000;
constexpr int Runs = 7;

// Running text of the kind the collections hold: Chinese prose with punctuation, a little ASCII
// markup and CR LF line ends; every character is in the code page, so iconv converts it whole.
const char16_t *const kParagraph =
    u"\x5982\x662F\x6211\x805E\xFF1A\x4E00\x6642\x4F5B\x5728\x820D\x885B\x570B\x7947\x6A39"
    u"\x7D66\x5B64\x7368\x5712\xFF0C\x8207\x5927\x6BD4\x4E18\x773E\x5343\x4E8C\x767E\x4E94"
    u"\x5341\x4EBA\x4FF1\x3002\x723E\x6642\x4E16\x5C0A\x98DF\x6642\xFF0C\x8457\x8863\x6301"
    u"\x9262\xFF0C\x5165\x820D\x885B\x5927\x57CE\x4E5E\x98DF\x3002 [\x5B57] <PIC>p.gif</PIC>"
    u" Chapter 12, line 3.\r\n";

std::string convert(const std::u16string &text, const char *to) {
    iconv_t cd = iconv_open(to, "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "iconv cannot write %s\n", to);
        std::exit(1);
    }
    std::string in(reinterpret_cast<const char *>(text.data()), text.size() * 2);
    std::string out(in.size() * 3 + 64, '\0');
    char *ip = in.data(), *op = out.data();
    size_t il = in.size(), ol = out.size();
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) {
        std::fprintf(stderr, "iconv failed writing %s\n", to);
        std::exit(1);
    }
    iconv(cd, nullptr, nullptr, &op, &ol);
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}

void writeFile(const std::string &path, const std::string &bytes) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fclose(f);
}

// The peer: read the file and convert it with iconv in blocks, as the command does.
size_t iconvFile(const std::string &path, const char *from, const char *to) {
    iconv_t cd = iconv_open(to, from);
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<char> in(65536), out(65536 * 4);
    size_t produced = 0, carried = 0;
    for (;;) {
        const ssize_t n = ::read(fd, in.data() + carried, in.size() - carried);
        if (n <= 0) break;
        char *ip = in.data();
        size_t il = carried + static_cast<size_t>(n);
        while (il > 0) {
            char *op = out.data();
            size_t ol = out.size();
            const size_t r = iconv(cd, &ip, &il, &op, &ol);
            produced += out.size() - ol;
            if (r == static_cast<size_t>(-1) && errno != E2BIG) break; // EINVAL: a cut sequence
        }
        std::copy(ip, ip + il, in.data());
        carried = il;
    }
    ::close(fd);
    iconv_close(cd);
    return produced;
}

// The 8-bit peer: the file read whole into a string of its size, nothing looked at.
size_t bareRead(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::string bytes(static_cast<size_t>(::lseek(fd, 0, SEEK_END)), '\0');
    ::lseek(fd, 0, SEEK_SET);
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return got;
}

} // namespace

int main(int argc, char **argv) {
    std::string dir = argc > 1 ? argv[1] : "";
    if (dir.empty()) {
        char tmpl[] = "/tmp/bench_decode.XXXXXX";
        if (!::mkdtemp(tmpl)) return 1;
        dir = tmpl;
    }
    dir += "/";
    const std::u16string paragraph(kParagraph);

    struct Form {
        const char *label;
        const char *file;
        const char *encodeAs; // iconv name the file is written in
        int code;
        const char *peerTo; // what iconv converts the file to; null: the peer is a bare read
        bool goalIsAbsolute;
    } forms[] = {
        {"8-bit", "ansi.txt", "CP936", encDefault, nullptr, true},
        {"UTF-8", "utf8.txt", "UTF-8", encUtf8, "CP936", false},
        {"UTF-16LE", "utf16le.txt", "UTF-16LE", encUtf16, "CP936", false},
        {"UTF-16BE", "utf16be.txt", "UTF-16BE", encUtf16B, "CP936", false},
        {"UTF-7", "utf7.txt", "UTF-7", encUtf7, "CP936", false},
    };

    std::printf("decoding a %.0f MB file per encoding, the same paragraph of Chinese prose "
                "repeated (peers: a bare read for 8-bit, glibc iconv into CP936 for UTF)\n",
                static_cast<double>(TargetBytes) / 1e6);
    std::printf("%-9s %8s %10s  %-22s %7s  %s\n", "encoding", "file MB", "ours MB/s",
                "peer MB/s", "ratio", "spread ours/peer");
    struct Result {
        const Form *form;
        double oursRate, peerRate;
        benchgoal::Spread spread;
    };
    std::vector<Result> results;
    for (const Form &f : forms) {
        const std::string path = dir + f.file;
        // As many paragraphs as make about 10 MB in this form.
        const size_t one = convert(paragraph, f.encodeAs).size();
        std::u16string text;
        for (size_t n = 0; n < (TargetBytes + one - 1) / one; ++n)
            text += paragraph;
        const std::string bytes = convert(text, f.encodeAs);
        const std::string reference = platform::utf16ToAnsi(text);
        writeFile(path, bytes);
        const double mb = static_cast<double>(bytes.size()) / 1e6;

        std::string decoded;
        size_t peerBytes = 0;
        const std::vector<benchtime::Sample> s = benchtime::sampleTogether(
            {[&] {
                 return benchtime::secondsOf([&] {
                     std::string().swap(decoded);
                     int code = f.code;
                     decodeFile(path, code, decoded);
                 });
             },
             [&] {
                 return benchtime::secondsOf([&] {
                     peerBytes = f.peerTo ? iconvFile(path, f.encodeAs, f.peerTo) : bareRead(path);
                 });
             }},
            benchtime::atLeast(Runs));
        // Line ends stay CR LF in every form here, so each reader must give the same text.
        if (decoded != reference) {
            std::fprintf(stderr, "%s: the decoded text differs from the reference\n", f.label);
            return 1;
        }
        if (peerBytes == 0) {
            std::fprintf(stderr, "%s: the peer produced nothing\n", f.label);
            return 1;
        }
        const double oursRate = mb / s[0].best(), peerRate = mb / s[1].best();
        char peerText[64];
        std::snprintf(peerText, sizeof peerText, f.peerTo ? "%.0f (iconv to %s)" : "%.0f (bare read)",
                      peerRate, f.peerTo);
        const benchgoal::Spread spread{s[0].spread(), s[1].spread()};
        results.push_back({&f, oursRate, peerRate, spread});
        std::printf("%-9s %8.1f %10.0f  %-22s %6.2fx  %s (%d, %d runs)\n", f.label, mb, oursRate,
                    peerText, oursRate / peerRate, benchgoal::spreadText(spread).c_str(),
                    s[0].runs(), s[1].runs());
        ::unlink(path.c_str());
    }
    if (argc <= 1) ::rmdir(dir.c_str());
    std::printf("\n");
    for (const Result &r : results) {
        const std::string what = std::string("decode ") + r.form->label;
        if (r.form->goalIsAbsolute)
            benchgoal::absoluteGoal("decode", what, r.oursRate, r.peerRate, "MB/s",
                                    benchgoal::Cmp::AtLeast, 1000, "bare read", r.spread);
        else
            benchgoal::ratioGoal("decode", what, r.oursRate, r.peerRate, "MB/s",
                                 r.oursRate / r.peerRate, benchgoal::Cmp::AtLeast, 1, "iconv",
                                 r.spread);
    }
    return 0;
}
