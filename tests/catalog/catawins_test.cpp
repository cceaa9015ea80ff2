// The registry of open reading windows: its lookups by node, by path and by tab, what a reload
// drops and what a window that is gone leaves behind.
#include "catalog/catawins.h"

#include "catalog/catanode.h"
#include "reader/tabwindow.h"

#include <gtest/gtest.h>

#include <QTabBar>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace {

// A reading window that shows a file name and keeps a tab, and does nothing else.
class FakeWindow : public QWidget, public FReadingWindow {
public:
    // The one string serves as file name, caption, find text and tab label, so a window made with
    // a path can be looked up by that path.
    explicit FakeWindow(std::string file) : m_file(std::move(file)) {}

    std::string FileName() const override { return m_file; }
    QRect Bounds() const override { return {}; }
    bool IsMaximized() const override { return false; }
    int GetReadPos() const override { return 0; }
    bool ShowsCatalogRoot() const override { return false; }
    void SetMaximized() override {}
    void SetBounds(const QRect &) override {}
    void SetReadPos(int) override {}
    void ActivateWindow() override {}

    QWidget *Frame() override { return this; }
    QWidget *Widget() override { return this; }
    void SetUpWindow(const FReadingWindowFields &) override {}
    void SetWindowEvents(FReadingWindowEvents) override {}
    // Appends a tab and stores this window in it, so tab indexes follow the order of the
    // AttachTabSheet calls. The strip is remembered for TabIndex and must outlive the window's use
    // of it.
    void AttachTabSheet(QTabBar *tabs) override {
        m_tabs = tabs;
        SetTabWindow(*tabs, tabs->addTab(QString::fromStdString(m_file)), this);
    }
    void LoadFile() override {}
    FTocEntry *TocEntry() const override { return nullptr; }
    void ForgetTocEntry() override {}
    const std::string &FindText() const override { return m_file; }
    void SetFindText(const std::string &) override {}
    bool FindFold() const override { return false; }
    void SetFindFold(bool) override {}
    void SetBkBitmap(const QImage *) override {}
    void Reformat() override {}
    void FreeResources() override {}
    QTabBar *TabSheet() const override { return m_tabs; }
    int TabIndex() const override {
        // The index is searched for on each call instead of stored, so it holds when tabs move.
        // Before AttachTabSheet the null strip ends the loop at once and the result is -1. The
        // cast compares the FTabWindow part, whose address may differ from that of the whole
        // object, as the class also derives from QWidget.
        for (int i = 0; m_tabs && i < m_tabs->count(); ++i)
            if (TabWindow(*m_tabs, i) == static_cast<const FTabWindow *>(this)) return i;
        return -1;
    }
    std::string Caption() const override { return m_file; }
    bool SetSmooth(int) override { return false; }
    bool SetAutoScroll(int) override { return false; }
    void PrintDocument() override {}
    void Action1_FindTxtExecute() override {}
    void Action_FindNextExecute() override {}

private:
    std::string m_file;
    QTabBar *m_tabs = nullptr;
};

TEST(OpenWindows, FindsWindowsByNodeByPathAndByTab) {
    FNode a, x;
    QTabBar tabs, other;
    // Three windows share one path, so a lookup by path has to be decided by the strip and the tab
    // order.
    FakeWindow wa("/c/a.txt"), looseX("/c/x.txt"), nodeX("/c/x.txt"), elsewhere("/c/x.txt");
    FakeWindow unknown("/c/u.txt");
    FOpenWindows windows;
    windows.Add(&wa, &a);
    windows.Add(&looseX, nullptr);
    windows.Add(&nodeX, &x);
    windows.Add(&elsewhere, nullptr);
    // A second Add with a null node must neither clear the node nor make another record: Windows()
    // below lists wa once.
    windows.Add(&wa, nullptr);
    // Tabs in another order than the windows were recorded in.
    wa.AttachTabSheet(&tabs);
    // The tabs strip ends up as wa 0, nodeX 1, looseX 2, unknown 3, while looseX was recorded
    // before nodeX. The window elsewhere is tab 0 of the other strip.
    nodeX.AttachTabSheet(&tabs);
    looseX.AttachTabSheet(&tabs);
    elsewhere.AttachTabSheet(&other);
    unknown.AttachTabSheet(&tabs);

    EXPECT_EQ(windows.ByNode(&a), &wa);
    EXPECT_EQ(windows.ByNode(&x), &nodeX);
    EXPECT_EQ(windows.NodeOf(&wa), &a) << "a window recorded twice keeps its node";
    EXPECT_EQ(windows.NodeOf(&looseX), nullptr);
    EXPECT_EQ(windows.ByPath("/c/x.txt", tabs), &nodeX)
        << "the first in tab order, not the first recorded";
    EXPECT_EQ(windows.ByPath("/c/x.txt", other), &elsewhere) << "only windows of that tab strip";
    EXPECT_EQ(windows.ByPath("/c/u.txt", tabs), nullptr) << "a window not recorded";
    EXPECT_EQ(windows.ByTab(tabs, 0), &wa);
    EXPECT_EQ(windows.ByTab(tabs, 2), &looseX);
    EXPECT_EQ(windows.ByTab(tabs, 3), nullptr) << "a tab whose window is not recorded";
    EXPECT_EQ(windows.ByTab(tabs, 4), nullptr) << "past the last tab";
    EXPECT_EQ(windows.ByTab(tabs, -1), nullptr) << "no current tab";
    // The list keeps the order of recording and holds windows with and without a node; unknown was
    // never added.
    EXPECT_EQ(windows.Windows(), (std::vector<FReadingWindow *>{&wa, &looseX, &nodeX, &elsewhere}));

    // Before a reload frees the nodes: the windows stay, as windows of no node.
    EXPECT_EQ(windows.ForgetNodes(), (std::vector<FReadingWindow *>{&wa, &nodeX}));
    EXPECT_EQ(windows.ByNode(&a), nullptr) << "a freed node's address finds no window";
    EXPECT_EQ(windows.NodeOf(&nodeX), nullptr);
    EXPECT_TRUE(windows.WindowsWithNodes().empty());
    EXPECT_EQ(windows.ByPath("/c/a.txt", tabs), &wa);
    // ForgetNodes has already cut the link to x, so the removal has no node to give back. With
    // nodeX gone, the same path leads to looseX, the next match in tab order.
    EXPECT_EQ(windows.Remove(&nodeX), nullptr);
    EXPECT_EQ(windows.ByPath("/c/x.txt", tabs), &looseX) << "a removed window is found by nothing";
}

TEST(OpenWindows, RemoveGivesTheNodeAndAWindowThatIsGoneIsFoundByNothing) {
    FNode a, b;
    QTabBar tabs;
    // Held by pointer so that it can be destroyed in the middle of the test, while its record and
    // the node a remain.
    auto gone = std::make_unique<FakeWindow>("/c/a.txt");
    FakeWindow stays("/c/b.txt");
    FOpenWindows windows;
    // Taken while the window lives, as the catalog window takes it.
    const FTabWindow *const goneWindow = gone.get();
    windows.Add(gone.get(), &a);
    windows.Add(&stays, &b);
    gone->AttachTabSheet(&tabs);
    stays.AttachTabSheet(&tabs);

    // Destroyed without its close: its tab still names it, but nothing finds it.
    gone.reset();
    // The node is still alive here, so the null result comes from the window being gone. The
    // record itself stays until Remove, which is why Remove can still return the node below.
    EXPECT_EQ(windows.ByNode(&a), nullptr);
    EXPECT_EQ(windows.ByTab(tabs, 0), nullptr);
    EXPECT_EQ(windows.ByPath("/c/a.txt", tabs), nullptr);
    // After the reset goneWindow serves as a bare address to look up; the object behind it must
    // not be read.
    EXPECT_EQ(windows.NodeOf(goneWindow), nullptr);
    EXPECT_EQ(windows.Windows(), (std::vector<FReadingWindow *>{&stays}));
    EXPECT_EQ(windows.Remove(goneWindow), &a) << "its record gives back the node it showed";

    EXPECT_EQ(windows.Remove(&stays), &b);
    EXPECT_EQ(windows.ByNode(&b), nullptr);
    EXPECT_EQ(windows.ByTab(tabs, 1), nullptr);
    // Null means no record here, the same answer as for a record without a node, so a caller
    // cannot tell the two apart by the result.
    EXPECT_EQ(windows.Remove(&stays), nullptr) << "removed once";
}

} // namespace
