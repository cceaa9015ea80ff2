// The dictionary command of a reading window through the catalog window to the main window's
// hand-off, against real parvon-stub processes in a private home and runtime folder.
#include "app/main.h"

#include "app/dictanswer.h"

#include "catalog/cataunt.h"
#include "dictlink/dictlinktest.h"
#include "dictlink/sharemem.h"
#include "reader/frmrvunt.h"
#include "support/testsupport.h"
#include "textview/docview.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStatusBar>
#include <QTest>

#include <signal.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

class DictCommand : public ::testing::Test {
protected:
    DictCommand() {
        coll.write("toc.xml",
                   R"(<TOC NAME="Coll" HOME="home.txt"><ITEM FILE="a.txt">A</ITEM></TOC>)");
        // The word stands between others, so a hand-off of more or less than the selection shows.
        coll.write("home.txt", "see " + word + " here");
        coll.write("a.txt", "a");
    }
    void TearDown() override {
        m_form.reset();
        stopStubs();
        dictlink::TShareMem::DeleteShareMem(dictlink::kDictionaryShareName);
    }

    // The stub's own --install, as a user would run it, before the main window looks it up.
    void install(std::optional<int> version = std::nullopt) {
        QStringList args{"--install", "--log", QString::fromStdString(logPath)};
        if (version) args << "--version-number" << QString::number(*version);
        QProcess p;
        p.start(QString::fromStdString(kStub), args);
        ASSERT_TRUE(p.waitForFinished(kStartMs));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    std::vector<std::vector<std::string>> logged(const std::string &kind) const {
        std::vector<std::vector<std::string>> out;
        std::istringstream in(testsupport::readFile(logPath));
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> f;
            std::istringstream fields(line);
            for (std::string field; std::getline(fields, field, '\t');)
                f.push_back(field);
            if (!f.empty() && f[0] == kind) out.push_back(std::move(f));
        }
        return out;
    }
    size_t count(const std::string &kind) const { return logged(kind).size(); }
    // The arguments a fake desktop dictionary recorded, one a line.
    std::vector<std::string> fakeArgs(const std::string &name) const {
        std::vector<std::string> out;
        std::istringstream in(testsupport::readFile(home.home() + name + ".args"));
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    void writeFake(const std::string &name) {
        dictlinktest::writeFakeDictionary(bin, name, home.home() + name + ".args");
    }
    TMainForm &form() { return *m_form; }

    void runStub() {
        m_running.start(QString::fromStdString(kStub), {"--log", QString::fromStdString(logPath)});
        ASSERT_TRUE(m_running.waitForStarted(kStartMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return count("ready") >= 1; }, kStartMs))
            << testsupport::readFile(logPath);
    }

    // Ends every stub that logged its start, the detached ones the reader started included.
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

    // The main window started on the collection; its home page is the reading window returned,
    // active and with the focus in its view.
    TFrmRv *start() {
        TMainFormOptions o;
        o.exePath = program.file("lumvex");
        o.appDataFolder = home.configHome();
        o.diagnostics = &diagnostics;
        o.arguments = {coll.path()};
        m_form = std::make_unique<TMainForm>(std::move(o));
        m_form->show();
        QCoreApplication::sendPostedEvents(m_form.get());
        auto *w = dynamic_cast<TFrmRv *>(m_form->FindWindowByFile(coll.file("home.txt")));
        if (!w) return nullptr;
        m_form->activateWindow();
        w->DocView1->setFocus();
        if (!QTest::qWaitFor([&] { return w->DocView1->hasFocus(); })) return nullptr;
        return w;
    }

    // The word, as a user selects it, then F8 on the view.
    void selectWordAndPressF8(TFrmRv &w) {
        w.DocView1->SetSelText(0, 0, 5, 5 + static_cast<int>(word.size()));
        ASSERT_EQ(w.DocView1->GetSelText(), word);
        QTest::keyClick(w.DocView1, Qt::Key_F8);
    }

    // Right-clicks the view and reads the popup as the user sees it.
    void openPopup(TFrmRv &w) {
        QWidget *viewport = w.DocView1->viewport();
        const QPoint at = viewport->rect().center();
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QCoreApplication::sendEvent(viewport, &e);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.PopupMenu1->isVisible(); }));
    }

    testsupport::TempHome home;
    dictlinktest::TempRuntime runtime;
    dictlinktest::ScopedEnv noGate{"PARVON_STUB_GATE", std::nullopt};
    testsupport::TempDir program;
    // PATH holds only the fake desktop dictionaries a test writes, whatever the machine has.
    testsupport::TempDir bin;
    dictlinktest::ScopedEnv path{"PATH", bin.path()};
    testsupport::TempDir coll;
    std::ostringstream diagnostics;
    const std::string logPath = home.home() + "stub.log";
    // Two GB2312 characters: four bytes.
    const std::string word = testsupport::ansi("词典");

private:
    QProcess m_running;
    std::unique_ptr<TMainForm> m_form;
};

TEST_F(DictCommand, F8HandsTheSelectedWordToTheRunningDictionary) {
    install();
    runStub();
    TFrmRv *w = start();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->FDictAvailable) << "the lookup at start reached the reading window";
    selectWordAndPressF8(*w);
    // The hand-off waits for the dictionary's reply, which comes after it logged the word.
    ASSERT_TRUE(QTest::qWaitFor([&] { return count("message") >= 1; }, kStartMs));
    const auto messages = logged("message");
    ASSERT_EQ(messages.size(), 1u) << testsupport::readFile(logPath);
    EXPECT_EQ(messages[0].at(2), std::to_string(::getpid())) << "the main window's handle";
    EXPECT_EQ(messages[0].at(3), "0") << "dwData";
    EXPECT_EQ(messages[0].at(4), "4") << "cbData: the word's bytes only";
    EXPECT_EQ(messages[0].at(5), hex(word));
    EXPECT_EQ(count("start"), 1u) << "the running instance was used, none started";
}

TEST_F(DictCommand, F8WithoutARunningDictionaryStartsItWithTheWord) {
    install();
    TFrmRv *w = start();
    ASSERT_NE(w, nullptr);
    selectWordAndPressF8(*w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return count("arg") >= 1; }, kStartMs))
        << testsupport::readFile(logPath);
    const auto args = logged("arg");
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0].at(2), hex(word));
    EXPECT_EQ(count("start"), 1u);
}

TEST_F(DictCommand, AnUnavailableDictionaryIsHiddenFromThePopupAndF8SendsNothing) {
    // A running instance would take the word at once, so its silence after F8 tells.
    install(196608);
    runStub();
    TFrmRv *w = start();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->FDictAvailable);
    w->DocView1->SetSelText(0, 0, 5, 5 + static_cast<int>(word.size()));
    openPopup(*w);
    EXPECT_FALSE(w->N3->isVisible()) << "查辞典 is not offered";
    EXPECT_TRUE(w->N1->isEnabled());
    w->PopupMenu1->close();

    selectWordAndPressF8(*w);
    EXPECT_EQ(count("message"), 0u) << testsupport::readFile(logPath);
    EXPECT_EQ(count("start"), 1u) << "nothing was started";
}

TEST_F(DictCommand, AnAvailableDictionaryIsOfferedInThePopupWithASelection) {
    install();
    TFrmRv *w = start();
    ASSERT_NE(w, nullptr);
    openPopup(*w);
    EXPECT_TRUE(w->N3->isVisible());
    EXPECT_FALSE(w->N3->isEnabled()) << "nothing selected yet";
    w->PopupMenu1->close();

    w->DocView1->SetSelText(0, 0, 5, 5 + static_cast<int>(word.size()));
    openPopup(*w);
    EXPECT_TRUE(w->N3->isVisible());
    EXPECT_TRUE(w->N3->isEnabled());
    w->PopupMenu1->close();
    EXPECT_EQ(count("start"), 0u) << "offering the command runs nothing";
}

TEST_F(DictCommand, WithoutTheCompanionSdcvAnswersInOurReusedWindow) {
    writeFake("sdcv");
    TFrmRv *w = start();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->FDictAvailable) << "a desktop dictionary offers the command";
    w->DocView1->SetSelText(0, 0, 5, 5 + static_cast<int>(word.size()));
    openPopup(*w);
    EXPECT_TRUE(w->N3->isVisible());
    w->PopupMenu1->close();

    selectWordAndPressF8(*w);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form().DictAnswerWindow() && form().DictAnswerWindow()->isVisible(); },
        kStartMs));
    TDictAnswerForm *answer = form().DictAnswerWindow();
    const std::string utf8 = "\xE8\xAF\x8D\xE5\x85\xB8"; // the word, as sdcv gets it
    EXPECT_EQ(fakeArgs("sdcv"),
              (std::vector<std::string>{"-n", "--utf8-output", "--utf8-input", "--", utf8}));
    EXPECT_EQ(answer->windowTitle().toStdString(), utf8);
    EXPECT_EQ(answer->MemoAnswer->toPlainText().toStdString(), "meaning of " + utf8 + "\n");
    EXPECT_FALSE(answer->isModal());

    // A second lookup of another word answers in the same window. The offscreen platform
    // activates a shown tool window whatever it asks for, so the reader is activated again.
    form().activateWindow();
    w->DocView1->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->DocView1->hasFocus(); }));
    w->DocView1->SetSelText(0, 0, 1, 4);
    ASSERT_EQ(w->DocView1->GetSelText(), "see");
    QTest::keyClick(w->DocView1, Qt::Key_F8);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer->windowTitle() == "see"; }, kStartMs));
    EXPECT_EQ(form().DictAnswerWindow(), answer);
    EXPECT_EQ(answer->MemoAnswer->toPlainText(), QStringLiteral("meaning of see\n"));
}

TEST_F(DictCommand, GoldenDictIsPreferredOverSdcv) {
    writeFake("sdcv");
    writeFake("goldendict");
    TFrmRv *w = start();
    ASSERT_NE(w, nullptr);
    selectWordAndPressF8(*w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fakeArgs("goldendict").empty(); }, kStartMs));
    EXPECT_EQ(fakeArgs("goldendict"), std::vector<std::string>{"\xE8\xAF\x8D\xE5\x85\xB8"});
    EXPECT_TRUE(fakeArgs("sdcv").empty());
    EXPECT_EQ(form().DictAnswerWindow(), nullptr) << "goldendict shows the word itself";
    EXPECT_TRUE(form().statusBar()->currentMessage().isEmpty()) << "nothing to say";
}

// Hidden from the popup, and F8, which still comes, says in the status line why nothing
// happens, naming the programs that are looked for.
TEST_F(DictCommand, WithNoDictionaryAtAllTheCommandIsHiddenAndF8SaysSo) {
    TFrmRv *w = start();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->FDictAvailable);
    w->DocView1->SetSelText(0, 0, 5, 5 + static_cast<int>(word.size()));
    openPopup(*w);
    EXPECT_FALSE(w->N3->isVisible());
    w->PopupMenu1->close();
    ASSERT_TRUE(form().statusBar()->currentMessage().isEmpty());
    selectWordAndPressF8(*w);
    EXPECT_EQ(form().DictAnswerWindow(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form().statusBar()->currentMessage().isEmpty(); }));
    EXPECT_EQ(form().statusBar()->currentMessage(),
              QStringLiteral("没有找到词典程序（Parvon、GoldenDict 或 sdcv）"));
}

TEST_F(DictCommand, ARegisteredCompanionWinsOverTheDesktopDictionaries) {
    install();
    writeFake("sdcv");
    writeFake("goldendict");
    TFrmRv *w = start();
    ASSERT_NE(w, nullptr);
    selectWordAndPressF8(*w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return count("arg") >= 1; }, kStartMs))
        << testsupport::readFile(logPath);
    EXPECT_EQ(logged("arg").at(0).at(2), hex(word));
    EXPECT_TRUE(fakeArgs("goldendict").empty());
    EXPECT_TRUE(fakeArgs("sdcv").empty());
    EXPECT_EQ(form().DictAnswerWindow(), nullptr);
}

} // namespace
