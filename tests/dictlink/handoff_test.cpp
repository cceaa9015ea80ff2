// The hand-off to the dictionary program, against real parvon-stub processes in a private home
// and runtime folder.
#include "dictlinktest.h"

#include "dictlink/copydata.h"
#include "dictlink/dictlink.h"
#include "dictlink/sharemem.h"
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace dictlink;

namespace {

const std::string kStub = LUMVEX_BIN_DIR "/parvon-stub";
// Generous: a stub is a Qt program starting on a loaded machine.
constexpr int kStartMs = 20000;

std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

std::vector<std::string> split(const std::string &line) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t'))
        out.push_back(field);
    return out;
}

void publishHandle(TShareMem &block, uint32_t h) {
    block.ShareMemName = kDictionaryShareName;
    block.ShareMemSize = 4;
    block.AccessMode = AM_RDWR;
    ASSERT_EQ(block.CreateShareMem(0), 0);
    ASSERT_EQ(block.OpenShareMem(), 0);
    const unsigned char b[4] = {static_cast<unsigned char>(h), static_cast<unsigned char>(h >> 8),
                                static_cast<unsigned char>(h >> 16),
                                static_cast<unsigned char>(h >> 24)};
    ASSERT_TRUE(block.Write(b, 0, 4));
}

// One lookup to its end: one that is on its way is waited for in the event loop.
QueryResult query(TDictLink &link, const std::string &word) {
    std::optional<QueryResult> end;
    const auto c = QObject::connect(&link, &TDictLink::Finished,
                                    [&](const std::string &, QueryResult r) { end = r; });
    QueryResult r = link.QueryDictionary(word);
    if (r == QueryResult::Pending) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return end.has_value(); }, kStartMs));
        r = end.value_or(QueryResult::Pending);
    }
    QObject::disconnect(c);
    return r;
}

class HandOff : public ::testing::Test {
protected:
    void TearDown() override {
        stopStubs();
        TShareMem::DeleteShareMem(kDictionaryShareName);
    }

    // The stub's --install, run as a real process, with the log remembered for later starts.
    void install(std::optional<int> version = std::nullopt) {
        QStringList args{"--install", "--log", QString::fromStdString(logPath)};
        if (version) args << "--version-number" << QString::number(*version);
        QProcess p;
        p.start(QString::fromStdString(kStub), args);
        ASSERT_TRUE(p.waitForFinished(kStartMs));
        ASSERT_EQ(p.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    // Log lines of one kind, split into fields (the kind first).
    std::vector<std::vector<std::string>> logged(const std::string &kind) const {
        std::vector<std::vector<std::string>> out;
        std::istringstream in(testsupport::readFile(logPath));
        for (std::string line; std::getline(in, line);)
            if (auto f = split(line); !f.empty() && f[0] == kind) out.push_back(std::move(f));
        return out;
    }
    size_t count(const std::string &kind) const { return logged(kind).size(); }
    bool waitForCount(const std::string &kind, size_t n) const {
        return QTest::qWaitFor([&] { return count(kind) >= n; }, kStartMs);
    }

    // A stub we run ourselves; returns its handle (its process id) once it is published.
    uint32_t runStub() {
        const size_t ready = count("ready");
        m_running.start(QString::fromStdString(kStub), {"--log", QString::fromStdString(logPath)});
        EXPECT_TRUE(m_running.waitForStarted(kStartMs));
        EXPECT_TRUE(waitForCount("ready", ready + 1)) << testsupport::readFile(logPath);
        return static_cast<uint32_t>(m_running.processId());
    }

    // Ends every stub that logged its start, whoever started it: detached ones are not our
    // children, so their exit line is what tells they are gone.
    void stopStubs() {
        std::set<std::string> exited;
        for (const auto &f : logged("exit"))
            exited.insert(f.at(1));
        std::vector<pid_t> live;
        for (const auto &f : logged("start"))
            if (!exited.count(f.at(1))) live.push_back(static_cast<pid_t>(std::stol(f.at(1))));
        for (const pid_t pid : live)
            ::kill(pid, SIGTERM);
        const bool clean =
            QTest::qWaitFor([&] { return count("exit") >= count("start"); }, kStartMs);
        if (!clean)
            for (const pid_t pid : live)
                ::kill(pid, SIGKILL);
        EXPECT_TRUE(clean) << "a stub did not end on SIGTERM";
        if (m_running.state() != QProcess::NotRunning) m_running.waitForFinished(kStartMs);
    }

    static void lookUp(TDictLink &link) {
        link.LookUpDictionary();
        EXPECT_TRUE(link.FDictAvailable);
    }

    testsupport::TempHome home;
    dictlinktest::TempRuntime runtime;
    dictlinktest::ScopedEnv noGate{"PARVON_STUB_GATE", std::nullopt};
    const std::string logPath = home.home() + "stub.log";
    // Two GB2312 characters: four bytes.
    const std::string word = testsupport::ansi("词典");

private:
    QProcess m_running;
};

// --- registry ---------------------------------------------------------------------------------

struct RegistryRow {
    const char *name;
    const char *hive; // nullptr: no hive file at all
    bool available;
    const char *exe;
};

void PrintTo(const RegistryRow &r, std::ostream *os) {
    *os << r.name;
}

class LookUp : public ::testing::TestWithParam<RegistryRow> {
protected:
    testsupport::TempHome home;
};

TEST_P(LookUp, ReadsExeFileAndVersion) {
    const RegistryRow &r = GetParam();
    if (r.hive) {
        QDir().mkpath(QString::fromStdString(home.configHome() + "registry"));
        testsupport::writeFile(home.configHome() + "registry/HKEY_CURRENT_USER.ini", r.hive);
    }
    TDictLink link;
    // What an earlier lookup left must not survive this one.
    link.FDictAvailable = true;
    link.FDictExe = "stale";
    link.LookUpDictionary();
    EXPECT_EQ(link.FDictAvailable, r.available);
    EXPECT_EQ(link.FDictExe, r.exe);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LookUp,
    ::testing::Values(RegistryRow{"no_registry_file", nullptr, false, ""},
                      RegistryRow{"key_absent",
                                  "[Software\\tesk\\Other]\nExeFile=/x\nVersion=262144\n", false,
                                  ""},
                      RegistryRow{"version_196608_is_too_old",
                                  "[Software\\tesk\\Parvon]\nExeFile=/opt/parvon\nVersion=196608\n",
                                  false, "/opt/parvon"},
                      RegistryRow{"version_196609_is_the_first_usable",
                                  "[Software\\tesk\\Parvon]\nExeFile=/opt/parvon\nVersion=196609\n",
                                  true, "/opt/parvon"},
                      RegistryRow{"version_absent",
                                  "[Software\\tesk\\Parvon]\nExeFile=/opt/parvon\n", false,
                                  "/opt/parvon"},
                      RegistryRow{"version_not_an_integer",
                                  "[Software\\tesk\\Parvon]\nExeFile=/opt/parvon\nVersion=4.0\n",
                                  false, "/opt/parvon"},
                      RegistryRow{"version_negative",
                                  "[Software\\tesk\\Parvon]\nExeFile=/opt/parvon\nVersion=-1\n",
                                  false, "/opt/parvon"},
                      RegistryRow{"exe_absent_leaves_it_empty",
                                  "[Software\\tesk\\Parvon]\nVersion=262144\n", true, ""}),
    [](const ::testing::TestParamInfo<RegistryRow> &info) { return std::string(info.param.name); });

// The stub's own registration, written by the real program.
TEST_F(HandOff, InstalledStubIsAvailableOnlyAboveVersion196608) {
    install(196608);
    TDictLink old;
    old.LookUpDictionary();
    EXPECT_FALSE(old.FDictAvailable);
    EXPECT_EQ(old.FDictExe, kStub);
    EXPECT_EQ(query(old, word), QueryResult::Unavailable);

    install(196609);
    TDictLink link;
    link.LookUpDictionary();
    EXPECT_TRUE(link.FDictAvailable);
    EXPECT_EQ(link.FDictExe, kStub);
    EXPECT_EQ(count("start"), 0u) << "nothing may run while the dictionary is unavailable";
}

TEST_F(HandOff, NothingHappensWithoutAnExecutable) {
    install();
    TDictLink link;
    lookUp(link);
    link.FDictExe.clear();
    EXPECT_EQ(query(link, word), QueryResult::Unavailable);
}

// --- starting the program ---------------------------------------------------------------------

TEST_F(HandOff, LookupWithoutInstanceStartsTheProgramOnceWithTheWord) {
    install();
    TDictLink link;
    lookUp(link);
    ASSERT_EQ(link.FindDictionaryWindow(), 0u);
    ASSERT_EQ(query(link, word), QueryResult::Started);
    ASSERT_TRUE(waitForCount("ready", 1)) << testsupport::readFile(logPath);
    EXPECT_EQ(count("start"), 1u);
    const auto args = logged("arg");
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0].at(2), hex(word)) << "the word reached the program unchanged";
    EXPECT_EQ(link.FindDictionaryWindow(), static_cast<uint32_t>(std::stoul(args[0].at(1))))
        << "the started program publishes its handle";
}

// A word is one argument, never shell text.
TEST_F(HandOff, WordWithShellCharactersIsOneArgument) {
    install();
    TDictLink link;
    lookUp(link);
    const std::string risky = "a b;touch " + home.home() + "pwned $(id) " + word;
    ASSERT_EQ(query(link, risky), QueryResult::Started);
    ASSERT_TRUE(waitForCount("arg", 1));
    EXPECT_EQ(logged("arg")[0].at(2), hex(risky));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(home.home() + "pwned")));
}

// The program reads its options before the word: a selection that looks like one must still
// arrive as the word, and any other word alone, as the command line always had it.
struct StartRow {
    const char *name;
    std::string word; // CP936
    std::vector<std::string> argv;
};

void PrintTo(const StartRow &r, std::ostream *os) {
    *os << r.name;
}

class StartArgs : public HandOff, public ::testing::WithParamInterface<StartRow> {};

TEST_P(StartArgs, ProgramGetsTheWordAsTheWord) {
    // A stand-in that records its argument vector, registered as the dictionary.
    testsupport::TempDir bin;
    const std::string args = bin.file("args");
    const std::string exe = dictlinktest::writeFakeDictionary(bin, "parvon", args);
    QDir().mkpath(QString::fromStdString(home.configHome() + "registry"));
    testsupport::writeFile(home.configHome() + "registry/HKEY_CURRENT_USER.ini",
                           "[Software\\tesk\\Parvon]\nExeFile=" + exe + "\nVersion=262144\n");
    TDictLink link;
    lookUp(link);
    ASSERT_EQ(query(link, GetParam().word), QueryResult::Started);
    std::vector<std::string> got;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            got.clear();
            std::istringstream in(testsupport::readFile(args));
            for (std::string line; std::getline(in, line);)
                got.push_back(line);
            // The word comes last, whatever came before it.
            return !got.empty() && got.back() == GetParam().argv.back();
        },
        kStartMs));
    EXPECT_EQ(got, GetParam().argv);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartArgs,
    ::testing::Values(
        StartRow{"plain_word_alone", testsupport::ansi("词典"), {"\xE8\xAF\x8D\xE5\x85\xB8"}},
        StartRow{"leading_dash_after_the_end_of_options", "-x", {"--", "-x"}},
        StartRow{
            "the_programs_own_option_after_the_end_of_options", "--install", {"--", "--install"}}),
    [](const ::testing::TestParamInfo<StartRow> &info) { return std::string(info.param.name); });

// The real program on the other end: words that are its own options are looked up, not obeyed.
TEST_F(HandOff, StartedProgramTakesAnOptionLikeWordAsTheWord) {
    install();
    TDictLink link;
    lookUp(link);
    const std::vector<std::string> words{"--install", "-h"};
    for (const std::string &w : words)
        ASSERT_EQ(query(link, w), QueryResult::Started);
    ASSERT_TRUE(waitForCount("arg", words.size())) << testsupport::readFile(logPath);
    std::set<std::string> got;
    for (const auto &a : logged("arg"))
        got.insert(a.at(2));
    EXPECT_EQ(got, (std::set<std::string>{hex(words[0]), hex(words[1])}));
}

TEST_F(HandOff, SecondLookupWhileTheFirstStartIsComingUpStartsAgain) {
    install();
    // The stubs hold back their block until this file exists.
    const std::string gate = runtime.path() + "gate";
    dictlinktest::ScopedEnv held("PARVON_STUB_GATE", gate);
    TDictLink link;
    lookUp(link);
    ASSERT_EQ(query(link, word), QueryResult::Started);
    ASSERT_TRUE(waitForCount("arg", 1));
    ASSERT_EQ(link.FindDictionaryWindow(), 0u) << "the first instance is not reachable yet";
    ASSERT_EQ(query(link, word), QueryResult::Started);
    ASSERT_TRUE(waitForCount("arg", 2));
    testsupport::writeFile(gate, "");
    ASSERT_TRUE(waitForCount("ready", 2));
    EXPECT_EQ(count("start"), 2u);
    for (const auto &a : logged("arg"))
        EXPECT_EQ(a.at(2), hex(word));
}

// --- a running instance -----------------------------------------------------------------------

TEST_F(HandOff, RunningInstanceGetsExactlyOneMessageWithTheWordsBytes) {
    install();
    const uint32_t h = runStub();
    TDictLink link(0x1234);
    link.LookUpDictionary();
    ASSERT_EQ(link.FindDictionaryWindow(), h);
    ASSERT_EQ(query(link, word), QueryResult::Delivered);
    // The reply came after the stub logged it, so the log is complete now.
    const auto messages = logged("message");
    ASSERT_EQ(messages.size(), 1u) << testsupport::readFile(logPath);
    const auto &m = messages[0];
    EXPECT_EQ(m.at(1), std::to_string(h));
    EXPECT_EQ(m.at(2), std::to_string(0x1234)) << "the sender's handle";
    EXPECT_EQ(m.at(3), "0") << "dwData";
    EXPECT_EQ(m.at(4), "4") << "cbData: the byte length, no terminating NUL";
    EXPECT_EQ(m.at(5), hex(word));
    EXPECT_EQ(count("start"), 1u) << "no second instance was started";
}

TEST_F(HandOff, LongestWordIsDeliveredAndOneByteMoreIsNotSent) {
    install();
    runStub();
    TDictLink link;
    lookUp(link);
    const std::string longest(250, 'a');
    ASSERT_EQ(query(link, longest), QueryResult::Delivered);
    ASSERT_EQ(query(link, longest + "a"), QueryResult::TooLong);
    const auto messages = logged("message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].at(4), "250");
}

// The receiver enforces the limit too, whoever sends.
TEST_F(HandOff, StubRefusesAnOverlongMessage) {
    const uint32_t h = runStub();
    CopyData m;
    m.bytes.assign(251, 'a');
    EXPECT_EQ(sendCopyData(h, m), SendResult::Refused);
    ASSERT_TRUE(waitForCount("refused", 1));
    EXPECT_EQ(logged("refused")[0].at(2), "bad message");
    EXPECT_EQ(count("message"), 0u);
}

TEST_F(HandOff, StubRemovesItsBlockAndSocketOnSigterm) {
    const uint32_t h = runStub();
    const std::string sock = socketPath(h);
    const std::string shm = "/dev/shm" + TShareMem::posixName(kDictionaryShareName);
    struct stat st {};
    ASSERT_EQ(::lstat(sock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the socket is for its user only";
    ASSERT_EQ(::stat(shm.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    stopStubs();
    EXPECT_NE(::lstat(sock.c_str(), &st), 0) << "socket left behind";
    EXPECT_NE(::stat(shm.c_str(), &st), 0) << "block left behind";
    TDictLink link;
    EXPECT_EQ(link.FindDictionaryWindow(), 0u);
}

// --- handles that do not answer ---------------------------------------------------------------

struct DeadHandleRow {
    const char *name;
    std::function<void(uint32_t handle)> leave; // what a gone instance leaves at its socket path
};

void PrintTo(const DeadHandleRow &r, std::ostream *os) {
    *os << r.name;
}

class DeadHandle : public HandOff, public ::testing::WithParamInterface<DeadHandleRow> {};

// A crashed instance's handle: the word goes nowhere, nothing is started, and the sender does not
// wait for a reply that cannot come (the default ten-second timeout applies here).
TEST_P(DeadHandle, SendsNothingAndStartsNothing) {
    install();
    const uint32_t h = 4000000000u;
    GetParam().leave(h);
    TShareMem block;
    publishHandle(block, h);
    TDictLink link;
    lookUp(link);
    EXPECT_EQ(query(link, word), QueryResult::NoWindow);
    EXPECT_EQ(count("start"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeadHandle,
    ::testing::Values(DeadHandleRow{"no_socket_file", [](uint32_t) {}},
                      DeadHandleRow{"socket_file_without_listener",
                                    [](uint32_t h) {
                                        Listener l = listenForCopyData(h);
                                        ASSERT_GE(l.fd, 0);
                                        ::close(l.fd); // the file stays, as after a crash
                                    }},
                      DeadHandleRow{"regular_file_at_the_socket_path",
                                    [](uint32_t h) { testsupport::writeFile(socketPath(h), ""); }}),
    [](const ::testing::TestParamInfo<DeadHandleRow> &info) {
        return std::string(info.param.name);
    });

TEST_F(HandOff, ReplyThatNeverComesGivesUpAfterTheTimeout) {
    install();
    // Listening but never answering: the connection waits in the backlog.
    const uint32_t h = 4000000001u;
    Listener silent = listenForCopyData(h);
    ASSERT_GE(silent.fd, 0);
    TShareMem block;
    publishHandle(block, h);
    TDictLink link;
    lookUp(link);
    link.setReplyTimeout(std::chrono::milliseconds(200));
    EXPECT_EQ(query(link, word), QueryResult::NoReply);
    EXPECT_EQ(count("start"), 0u);
    closeListener(silent);
}

// A receiving window in the test's own thread that takes connections and reads their messages,
// but answers only when told: a dictionary that hangs after accepting. Since it runs only when
// the test polls it, a sender that waited for it would wait out its whole timeout.
class HeldPeer {
public:
    explicit HeldPeer(uint32_t handle) : m_listener(listenForCopyData(handle)) {}
    ~HeldPeer() {
        for (const Connection &c : connections)
            if (c.fd >= 0) ::close(c.fd);
        closeListener(m_listener);
    }
    bool listening() const { return m_listener.fd >= 0; }

    struct Connection {
        int fd = -1;
        CopyDataReader reader;
        bool senderGone = false; // the sender closed its end
    };
    std::vector<Connection> connections;

    // Takes what has come so far; call it from a wait.
    void poll() {
        for (int fd; (fd = acceptPeer(m_listener.fd)) >= 0;)
            connections.push_back(Connection{fd, {}, false});
        for (Connection &c : connections) {
            char buf[512];
            ssize_t n;
            while (!c.senderGone && (n = ::recv(c.fd, buf, sizeof buf, 0)) != -1) {
                if (n == 0)
                    c.senderGone = true;
                else
                    c.reader.feed(buf, static_cast<size_t>(n));
            }
        }
    }
    // The word of connection i once it came whole, else empty.
    std::string word(size_t i) const {
        if (i >= connections.size() || connections[i].reader.state() != CopyDataReader::Complete)
            return {};
        return connections[i].reader.message().bytes;
    }

private:
    Listener m_listener;
};

class HungPeer : public HandOff {
protected:
    void SetUp() override {
        install();
        ASSERT_TRUE(peer.listening());
        publishHandle(block, kHandle);
        lookUp(link);
        QObject::connect(&link, &TDictLink::Finished,
                         [this](const std::string &w, QueryResult r) { ends.emplace_back(w, r); });
    }
    // Polls the peer until done() holds.
    bool waitUntil(const std::function<bool()> &done) {
        return QTest::qWaitFor(
            [&] {
                peer.poll();
                return done();
            },
            kStartMs);
    }

    static constexpr uint32_t kHandle = 4000000002u;
    HeldPeer peer{kHandle};
    TShareMem block;
    // The default timeout, so a sender that blocked would come back only after ten seconds.
    TDictLink link;
    std::vector<std::pair<std::string, QueryResult>> ends;
};

// The reader's thread goes on while the dictionary holds its reply: the lookup returns before the
// dictionary has so much as read the word, timers tick, and the reply still counts when it comes.
TEST_F(HungPeer, LookupReturnsAtOnceAndTheEventLoopRunsWhileTheReplyIsHeld) {
    ASSERT_EQ(link.QueryDictionary(word), QueryResult::Pending);
    EXPECT_TRUE(link.isPending());
    bool ticked = false;
    QTimer::singleShot(0, [&] { ticked = true; });
    ASSERT_TRUE(waitUntil([&] { return ticked && peer.word(0) == word; }));
    EXPECT_TRUE(ends.empty()) << "no answer yet, so no end either";
    EXPECT_TRUE(link.isPending());

    ASSERT_TRUE(replyCopyData(peer.connections[0].fd));
    ASSERT_TRUE(waitUntil([&] { return !ends.empty(); }));
    EXPECT_EQ(ends, (decltype(ends){{word, QueryResult::Delivered}}));
    EXPECT_FALSE(link.isPending());
}

// A second lookup while the first waits: the newer word goes out at once on a connection of its
// own, the first is abandoned (its connection closed, so the dictionary sees it go) and never
// reported as delivered, even if the dictionary answers it late.
TEST_F(HungPeer, SecondLookupAbandonsThePendingOneAndGoesOutAtOnce) {
    const std::string second = "see";
    ASSERT_EQ(link.QueryDictionary(word), QueryResult::Pending);
    ASSERT_TRUE(waitUntil([&] { return peer.word(0) == word; }));

    ASSERT_EQ(link.QueryDictionary(second), QueryResult::Pending);
    EXPECT_EQ(ends, (decltype(ends){{word, QueryResult::Abandoned}}));
    ASSERT_TRUE(
        waitUntil([&] { return peer.word(1) == second && peer.connections[0].senderGone; }));
    EXPECT_TRUE(link.isPending()) << "the second word waits for its own reply";

    replyCopyData(peer.connections[0].fd); // too late: no one listens for it
    ASSERT_TRUE(replyCopyData(peer.connections[1].fd));
    ASSERT_TRUE(waitUntil([&] { return ends.size() >= 2; }));
    EXPECT_EQ(ends,
              (decltype(ends){{word, QueryResult::Abandoned}, {second, QueryResult::Delivered}}));
    EXPECT_EQ(peer.connections.size(), 2u);
    EXPECT_EQ(count("start"), 0u) << "a running instance was there: nothing was started";
}

TEST_F(HungPeer, HeldReplyEndsTheLookupAtTheTimeoutAndClosesTheConnection) {
    link.setReplyTimeout(std::chrono::milliseconds(200));
    ASSERT_EQ(link.QueryDictionary(word), QueryResult::Pending);
    ASSERT_TRUE(waitUntil([&] { return !ends.empty(); }));
    EXPECT_EQ(ends, (decltype(ends){{word, QueryResult::NoReply}}));
    ASSERT_TRUE(
        waitUntil([&] { return peer.connections.size() == 1 && peer.connections[0].senderGone; }));
    EXPECT_EQ(peer.word(0), word);
}

// --- other users ------------------------------------------------------------------------------

int rawListen(const std::string &path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A socket someone else made, even one anybody may connect to, is never written to.
TEST(HandOffUsers, SenderIgnoresTheSocketOfAnotherUser) {
    // Another user's socket or block can only be made by root, whom the tests run as (CI, and
    // scripts/test as the README has it); the side under test runs as an unprivileged user.
    ASSERT_EQ(::geteuid(), 0u) << "run the tests as root, as CI does: this case acts as two users";
    testsupport::TempDir dir;
    // The runtime folder belongs to the sending user; the socket in it to root.
    ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
    dictlinktest::ScopedEnv env("XDG_RUNTIME_DIR", dir.path());
    const std::string path = dir.path() + "parvon-777.sock";
    const int fd = rawListen(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::chmod(path.c_str(), 0777), 0);
    SendResult r;
    {
        testsupport::UnprivilegedScope nobody;
        ASSERT_EQ(socketPath(777), path);
        CopyData m;
        m.bytes = "x";
        r = sendCopyData(777, m, std::chrono::milliseconds(300));
    }
    EXPECT_EQ(r, SendResult::NoWindow) << sendResultName(r);
    ::close(fd);
}

// The receiver checks its peer: another user's message is dropped unread and unanswered.
TEST_F(HandOff, StubRefusesAPeerOfAnotherUser) {
    // Another user's socket or block can only be made by root, whom the tests run as (CI, and
    // scripts/test as the README has it); the side under test runs as an unprivileged user.
    ASSERT_EQ(::geteuid(), 0u) << "run the tests as root, as CI does: this case acts as two users";
    const uint32_t h = runStub();
    const std::string path = socketPath(h);
    // Open the way through the file system, so only the credentials check stands.
    ASSERT_EQ(::chmod(runtime.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0777), 0);
    // Whether the stub closed the connection, and what the read at its end gave.
    bool closed = false;
    ssize_t got = 1;
    {
        testsupport::UnprivilegedScope nobody;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        CopyData m;
        m.bytes = word;
        const std::string wire = encodeCopyData(m);
        (void)!::send(fd, wire.data(), wire.size(), MSG_NOSIGNAL);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kStartMs) == 1) {
            char b;
            got = ::recv(fd, &b, 1, 0);
            closed = true;
        }
        ::close(fd);
    }
    ::chmod(runtime.path().c_str(), 0700);
    EXPECT_TRUE(closed);
    EXPECT_LE(got, 0) << "closed (or reset, the message unread) without a reply";
    ASSERT_TRUE(waitForCount("refused", 1));
    EXPECT_EQ(logged("refused")[0].at(2), "other user");
    EXPECT_EQ(count("message"), 0u);
}

} // namespace
