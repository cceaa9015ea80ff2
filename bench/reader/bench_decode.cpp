// Decodes a 10 MB file in each encoding with our readers, and converts the same file with glibc's
// iconv (the converter behind the iconv command), reading the file in both, in one run. Prints
// the throughput of both and their ratio.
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

template <typename F> double bestSeconds(F f) {
    return benchtime::bestSeconds(Runs, f);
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
        const char *peerTo; // what iconv converts the file to
        bool goalIsAbsolute;
    } forms[] = {
        {"8-bit", "ansi.txt", "CP936", encDefault, "UTF-16LE", true},
        {"UTF-8", "utf8.txt", "UTF-8", encUtf8, "CP936", false},
        {"UTF-16LE", "utf16le.txt", "UTF-16LE", encUtf16, "CP936", false},
        {"UTF-16BE", "utf16be.txt", "UTF-16BE", encUtf16B, "CP936", false},
        {"UTF-7", "utf7.txt", "UTF-7", encUtf7, "CP936", false},
    };

    std::printf("decoding a %.0f MB file per encoding, best of %d runs (peer: glibc iconv "
                "reading and converting the same file)\n",
                static_cast<double>(TargetBytes) / 1e6, Runs);
    std::printf("%-9s %10s %10s  %-24s %7s  %s\n", "encoding", "file MB", "ours MB/s", "iconv MB/s",
                "ratio", "goal");
    struct Result {
        const Form *form;
        double oursRate, peerRate;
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
        const double ours = bestSeconds([&] {
            decoded.clear();
            decoded.shrink_to_fit();
            int code = f.code;
            decodeFile(path, code, decoded);
        });
        // Line ends stay CR LF in every form here, so each reader must give the same text.
        if (decoded != reference) {
            std::fprintf(stderr, "%s: the decoded text differs from the reference\n", f.label);
            return 1;
        }
        const double peer = bestSeconds([&] { iconvFile(path, f.encodeAs, f.peerTo); });
        const double oursRate = mb / ours, peerRate = mb / peer;
        char peerText[64];
        std::snprintf(peerText, sizeof peerText, "%.0f (to %s)", peerRate, f.peerTo);
        const bool met = f.goalIsAbsolute ? oursRate >= 1000 : oursRate >= peerRate;
        results.push_back({&f, oursRate, peerRate});
        std::printf("%-9s %10.1f %10.0f  %-24s %6.2fx  %s: %s\n", f.label, mb, oursRate, peerText,
                    oursRate / peerRate, f.goalIsAbsolute ? ">= 1000 MB/s" : ">= iconv",
                    met ? "met" : "NOT met");
        ::unlink(path.c_str());
    }
    if (argc <= 1) ::rmdir(dir.c_str());
    std::printf("\n");
    for (const Result &r : results) {
        const std::string what = std::string("decode ") + r.form->label;
        if (r.form->goalIsAbsolute)
            benchgoal::absoluteGoal("decode", what, r.oursRate, r.peerRate, "MB/s",
                                    benchgoal::Cmp::AtLeast, 1000, "iconv");
        else
            benchgoal::ratioGoal("decode", what, r.oursRate, r.peerRate, "MB/s",
                                 r.oursRate / r.peerRate, benchgoal::Cmp::AtLeast, 1, "iconv");
    }
    return 0;
}
