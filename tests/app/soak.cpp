// lumvex-soak FOLDER [--minutes N] [--seed S] [--csv FILE]: the reader's main window on a
// collection, driven for N minutes (default 1, fractions allowed) by a timer with real key and
// mouse events: texts opened from the catalog and scrolled, the find bar, reading windows closed,
// title searches and full-text searches with the index on and off. Every 10 seconds it prints its
// own memory and what it has done. At the end it closes the window as the user would and checks
// the settings it wrote and the index it built. Exits 0 only when no step failed, every search the
// index answered listed the same hits as the walk of the files, and memory did not grow after
// the warm-up. scripts/soak runs it under an X server of its own.
#include "app/main.h"

#include "catalog/cataunt.h"
#include "index/ftindex.h"
#include "index/ftservice.h"
#include "platform/codepage.h"
#include "platform/fonts.h"
#include "reader/frmrvunt.h"
#include "search/searchunt.h"
#include "settings/cfg.h"
#include "textview/docview.h"
#include "uitext/uistrings.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The reading windows the soak keeps open at most; the reader's own limit (MaxOpen, 10 by
// default) is never reached, so every close is one the soak asked for.
constexpr int kMaxOpen = 8;
// At this spacing, a run that ends right at one minute warms up for 20 s and leaves about five
// samples after it, one short of the six judgeMemory needs.
constexpr int kSampleMs = 10'000;
// A tick does one thing at most: plans a round, starts a step, or asks whether the running step is
// over. A step therefore takes at least two ticks, about 50 ms, however fast the window is.
constexpr int kTickMs = 25;
// A search that has not ended by then is stopped with the stop button; one that does not stop
// either is a hang.
constexpr int kSearchBoundMs = 120'000;
// Added to the first bound rather than replacing it: a search that ignores the stop button fails
// at 120 + 20 = 140 s after its waiting step began.
constexpr int kStopBoundMs = 20'000;
// Growth allowed after the warm-up, whichever is larger.
constexpr double kGrowthShare = 0.10;
// In kB, as /proc reports memory: 32768. The 10 % share becomes the larger allowance once the
// earlier median passes 320 MB.
constexpr long kGrowthKb = 32 * 1024;
// The warm-up of a long run; a shorter run warms up for its first third.
constexpr double kWarmUpSeconds = 180;

// Figures in kB. A field whose line is absent from /proc/self/status stays 0.
struct TMemory {
    long rssKb = 0, hwmKb = 0, anonKb = 0, fileKb = 0;
};

TMemory readMemory() {
    TMemory m;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The key includes its colon, so it cannot match a longer name that merely begins the same
        // way. atol skips the blanks after it and stops at the unit: "VmRSS:   204800 kB" gives
        // 204800.
        const auto value = [&](const char *key, long &out) {
            const std::string k = key;
            if (line.compare(0, k.size(), k) == 0) out = std::atol(line.c_str() + k.size());
        };
        value("VmRSS:", m.rssKb);
        value("VmHWM:", m.hwmKb);
        value("RssAnon:", m.anonKb);
        value("RssFile:", m.fileKb);
    }
    return m;
}

double mb(long kb) {
    return kb / 1024.0;
}

// Takes its own copy because sorting reorders it. An even count gives the mean of the two middle
// values in whole kB: 10, 20, 40, 50 gives 30. An empty list gives 0.
long median(std::vector<long> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A character the searches and the find bar can look for: a two-byte CP936 unit in the ranges
// of the Chinese characters (GB2312's and GBK's first extension), no punctuation or symbols.
bool chineseCharacter(unsigned char lead, unsigned char trail) {
    // Lead bytes 0xA1 to 0xAF are left out, which is where the punctuation and symbols lie: 0xB0
    // 0xA1 passes, 0xA1 0xA3 does not.
    return ((lead >= 0x81 && lead <= 0xA0) || (lead >= 0xB0 && lead <= 0xF7)) && trail >= 0x40 &&
           trail != 0x7F && trail != 0xFF;
}

// One action of the driver and what says it is over. The action runs once; done is asked at
// each tick until it holds, for at most boundMs. Past the bound, late (when set) may buy more
// time by returning it in milliseconds; otherwise the step has failed.
struct TStep {
    // With no action a step only waits; with no done it is over at the tick after its action.
    TStep(std::string n, std::function<void()> a = {}, std::function<bool()> d = {},
          int bound = 10'000, std::function<int()> l = {})
        : name(std::move(n)), act(std::move(a)), done(std::move(d)), boundMs(bound),
          late(std::move(l)) {}
    std::string name;
    std::function<void()> act;
    std::function<bool()> done;
    int boundMs = 10'000;
    // Asked at each tick past the current bound, so it may be asked again once its extension has
    // run out. It has to refuse by itself then, by returning 0, or the step would not end.
    std::function<int()> late;
};

// Taken by sample() and read again by judgeMemory at the end; seconds count from the construction
// of TSoak.
struct TSample {
    double seconds = 0;
    TMemory memory;
    int windows = 0;
};

// Drives the window as a small state machine on the user-interface thread. planRound fills m_queue
// with steps, tick moves them one by one into m_current, runs each action and polls its done, and
// an empty queue brings the next round or, when time is up, finish. The actions are closures that
// run long after they were planned, so whatever passes from one step to the next lives in shared
// pointers. Failures are collected and the run goes on; the verdict comes in finish.
class TSoak : public QObject {
public:
    // The form becomes the QObject parent and deletes this object, so it has to be created with
    // new and not deleted by the caller.
    TSoak(TMainForm &form, double minutes, unsigned seed, const std::string &csvFile)
        : QObject(&form), m_form(form), m_toc(*form.TocWindow()), m_search(*form.SearchWindow()),
          m_minutes(minutes), m_rng(seed) {
        // A file that cannot be opened does not end the run: the failure is recorded for the
        // verdict and sample() skips the rows because the stream tests false.
        if (!csvFile.empty()) {
            m_csv.open(csvFile);
            if (!m_csv) fail("the CSV file " + csvFile + " cannot be written");
            m_csv << "seconds,vmrss_kb,vmhwm_kb,rssanon_kb,rssfile_kb,windows,texts_opened,finds,"
                     "searches_index_on,answered_by_index,searches_index_off,title_searches,"
                     "compared,hits,index\n";
        }
        // The run's minutes count from here, so the time the catalog takes to load is part of
        // them.
        m_clock.start();
        FIndexService *index = form.IndexService();
        connect(index, &FIndexService::BuildStarted, this, [this](bool rebuild) {
            note(rebuild ? "index rebuild started" : "index build started");
        });
        connect(index, &FIndexService::BuildEnded, this, [this](bool ok) {
            note(ok ? "index build ended, ready" : "index build ended without an index");
            // Closing the window may cut a build short; finish sets m_closing before it closes, so
            // that such an end is not held against the run.
            if (!ok && !m_closing) fail("the index build ended without an index");
            // Stays true after one successful build, even if a later one fails, so checkIndex
            // still examines the file.
            m_indexBuilt = m_indexBuilt || ok;
            if (ok) indexReady();
        });
        // An index already there is ready once it has been checked.
        connect(index, &FIndexService::Checked, this, [this](bool ready) {
            if (ready) indexReady();
        });
        m_tick.setInterval(kTickMs);
        connect(&m_tick, &QTimer::timeout, this, &TSoak::tick);
        m_sampler.setInterval(kSampleMs);
        connect(&m_sampler, &QTimer::timeout, this, &TSoak::sample);
    }

    // The catalog step is queued before the ticks begin, so no round is planned until it has
    // ended. It may take up to five minutes. If it runs out of time m_items is still empty, which
    // makes tick finish instead of planning. The direct call of sample() gives a first row at the
    // start rather than ten seconds in.
    void start() {
        m_queue.push_back({"the catalog loads", {}, [this] { return collectItems(); }, 300'000});
        m_tick.start();
        m_sampler.start();
        sample();
    }

    int status() const { return m_status; }

private:
    double seconds() const { return m_clock.elapsed() / 1000.0; }
    // Only the first time counts, whether a build or the check of an existing index brought it. A
    // later rebuild neither moves the warm-up of judgeMemory nor forces another indexed search in
    // planRound.
    void indexReady() {
        if (m_indexReadyAt >= 0) return;
        m_indexReadyAt = seconds();
        m_indexJustReady = true;
    }
    // Asked only when the queue is empty or a step has failed, so a run goes past its time by
    // whatever is left of the last round.
    bool timeUp() const { return seconds() >= m_minutes * 60; }

    void note(const std::string &what) {
        std::printf("[%7.1f s] %s\n", seconds(), what.c_str());
        std::fflush(stdout);
    }
    // Records and returns: callers go on or bail out themselves. One entry in m_failures is enough
    // to turn the exit status to 1. The flush gets the line out even if the process dies right
    // after it.
    void fail(const std::string &what) {
        m_failures.push_back(what);
        std::printf("[%7.1f s] FAILED: %s\n", seconds(), what.c_str());
        std::fflush(stdout);
    }

    // Both ends are included and hi must not be below lo, which is why callers picking an index
    // test for an empty list first and pass size - 1. Draws are made from m_rng, so the seed fixes
    // the numbers, but what they are used for still depends on timing, such as when the index
    // becomes ready.
    int rand(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_rng); }

    int openWindows() const { return m_form.PageControl()->count(); }
    // Null when no reading window is active or the active one is of another kind; the steps test
    // for it and then pass without doing anything.
    TFrmRv *active() const { return dynamic_cast<TFrmRv *>(m_form.ActiveReadingWindow()); }

    // The done test of the first step, so it runs at each tick until the tree has nodes. It keeps
    // pointers into the tree for the whole run: a step that reloaded the catalog would have to
    // collect them anew. A tree without texts returns true after the failure, and tick then
    // finishes because m_items is empty.
    bool collectItems() {
        const TocTree &tree = m_toc.tree();
        if (tree.size() == 0) return false;
        for (TocNode *n = tree.first(); n; n = tree.next(n))
            if (n->data() && n->data()->Kind == nkItem) m_items.push_back(n);
        if (m_items.empty()) {
            fail("the catalog has no texts");
            return true;
        }
        note("catalog of " + std::to_string(m_items.size()) + " texts loaded");
        return true;
    }

    // A word of 1 to maxLength Chinese characters (CP936) from a random line of the text shown,
    // empty when none is found.
    std::string wordFrom(TFrmRv *w, int maxLength) {
        if (!w) return {};
        const textview::TDVDocument &doc = w->Reading().Document();
        const auto &items = doc.Items();
        if (items.empty()) return {};
        // Lines are drawn at random, and many may hold no Chinese text; after 40 misses the caller
        // gets an empty word and skips its search or find.
        for (int attempt = 0; attempt < 40; ++attempt) {
            const textview::TLineInfo &item = items[static_cast<size_t>(rand(0, int(items.size()) - 1))];
            // An item with a negative style number is passed over before its text is asked for,
            // and still uses up an attempt.
            if (item.StyleNumber < 0) continue;
            const std::string_view text = doc.Text(item);
            std::vector<size_t> starts; // the Chinese characters' offsets, in order
            std::vector<bool> follows;  // each one follows the one before it directly
            size_t last = std::string_view::npos;
            for (size_t i = 0; i < text.size();) {
                const auto lead = static_cast<unsigned char>(text[i]);
                // Bytes are walked from the start of the line because a trail byte can look like a
                // lead byte or an ASCII letter; starting in the middle could split a character. A
                // high byte at the very end counts as one byte, which keeps text[i + 1] in range.
                if (lead < 0x80 || i + 1 >= text.size()) {
                    ++i;
                    continue;
                }
                if (chineseCharacter(lead, static_cast<unsigned char>(text[i + 1]))) {
                    // Only characters that touch may form a word. With an ASCII letter between two
                    // characters the starts are 0 and 3, and 0 + 2 is not 3, so the second does
                    // not follow the first.
                    follows.push_back(last != std::string_view::npos && last + 2 == i);
                    starts.push_back(i);
                    last = i;
                }
                i += 2;
            }
            if (starts.empty()) continue;
            size_t first = static_cast<size_t>(rand(0, int(starts.size()) - 1));
            std::string word(text.substr(starts[first], 2));
            // An upper limit, not a promise, and counted in characters of two bytes each. With
            // starts 0, 2, 5, the first character chosen and a length of 3, the word takes offsets
            // 0 and 2 and ends at the gap: 4 bytes.
            const int length = rand(1, maxLength);
            for (size_t k = first + 1; k < starts.size() && int(word.size()) < 2 * length && follows[k];
                 ++k)
                word += text.substr(starts[k], 2);
            return word;
        }
        return {};
    }

    // --- the rounds ---

    // The first round takes every kind of step, and the first round after the index is ready
    // searches through it, so that a short run covers them all whatever the seed.
    void planRound() {
        // Called only with an empty queue, so the window count it reads is the settled one. The
        // random draws for whether a kind of step occurs are made here; the words to search for
        // are picked later, when the steps run.
        const bool first = m_rounds++ == 0;
        // With no active text an open is planned whatever the draw says, because scrolling,
        // finding and searching all work on the active text. One open at most per round keeps the
        // count within kMaxOpen.
        if (openWindows() < kMaxOpen && (first || chance(0.8) || !active())) planOpen();
        planScroll();
        if (first || chance(0.3)) planFind();
        if (first) planSearch(true, false, rand(1, 3), {});
        // The first round asks for the index even though it may not be ready yet; searchEnded
        // accepts a walk in that case. The flag is cleared once its search is planned, so it
        // forces a single round.
        if (first || m_indexJustReady || chance(0.35)) {
            const bool indexOn = first || m_indexJustReady || chance(0.6);
            planSearch(true, indexOn, rand(1, 3), {});
            m_indexJustReady = false;
        }
        if (first || chance(0.2)) planSearch(false, false, rand(1, 3), {});
        // Draws how many windows to keep, not how many to close: a draw of kMaxOpen closes none, a
        // draw of 0 closes each window counted now.
        if (first || chance(0.4)) planClose(rand(0, kMaxOpen));
    }

    // Selects the node and opens it by double click or Return. It is over when the window of this
    // very text is the active one, so a text that was open already passes as soon as it comes to
    // the front.
    void planOpen() {
        if (m_items.empty()) return;
        TocNode *node = m_items[static_cast<size_t>(rand(0, int(m_items.size()) - 1))];
        const bool byMouse = chance(0.5);
        m_queue.push_back(
            {"open a text from the catalog",
             [this, node, byMouse] {
                 TxTreeView *tree = m_toc.TreeView;
                 tree->SetSelected(node);
                 // The rectangle is read after the selection, which may have moved the tree. A
                 // hidden tree or an empty rectangle leaves nothing to click, and the Return key
                 // is used instead.
                 const QRect label = tree->LabelRect(node);
                 if (byMouse && tree->isVisible() && !label.isEmpty())
                     QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, label.center());
                 else
                     QTest::keyClick(tree, Qt::Key_Return);
                 ++m_opened;
             },
             [this, node] {
                 FReadingWindow *w = m_toc.Window(node->data());
                 return w && m_form.ActiveReadingWindow() == w;
             }});
    }

    void planScroll() {
        // Queues one key press. An empty at means there is nothing to wait for beyond the next
        // tick; otherwise the scroll bar has five seconds to reach the place. The window is looked
        // up anew in both closures, and a missing one ends the step.
        const auto key = [this](const char *name, Qt::Key k, std::function<bool(QScrollBar *)> at) {
            m_queue.push_back({name,
                               [this, k] {
                                   if (TFrmRv *w = active()) QTest::keyClick(w->DocView1, k);
                               },
                               [this, at] {
                                   TFrmRv *w = active();
                                   return !w || !at || at(w->DocView1->verticalScrollBar());
                               },
                               5'000});
        };
        for (int i = rand(1, 6); i > 0; --i)
            key("Page Down", Qt::Key_PageDown, {});
        // Page Down has no check of its own, as it may have no room left to move; End and Home
        // have a definite place to arrive at.
        key("End", Qt::Key_End, [](QScrollBar *v) { return v->value() == v->maximum(); });
        for (int i = rand(1, 4); i > 0; --i)
            m_queue.push_back({"the wheel", [this, down = chance(0.7)] {
                                   // One notch of the wheel is 120 units, negative for down. The
                                   // event is built by hand and sent straight to the viewport,
                                   // with its position at the middle so that it lies within the
                                   // text.
                                   TFrmRv *w = active();
                                   if (!w) return;
                                   QWidget *vp = w->DocView1->viewport();
                                   const QPointF at(vp->width() / 2.0, vp->height() / 2.0);
                                   QWheelEvent e(at, vp->mapToGlobal(at), QPoint(),
                                                 QPoint(0, down ? -120 : 120), Qt::NoButton,
                                                 Qt::NoModifier, Qt::NoScrollPhase, false);
                                   QApplication::sendEvent(vp, &e);
                               }});
        key("Home", Qt::Key_Home, [](QScrollBar *v) { return v->value() == v->minimum(); });
    }

    void planFind() {
        // The word and the window are chosen when the first step runs and read by the three after
        // it. Shared pointers carry them, since planFind has returned long before.
        auto word = std::make_shared<std::string>();
        auto window = std::make_shared<TFrmRv *>(nullptr);
        // A window that went meanwhile (the reader's limit, a close) ends the find quietly.
        const auto same = [this, window] { return *window && active() == *window; };
        m_queue.push_back({"the find bar opens (Ctrl+Shift+F)",
                           [this, window, word] {
                               *window = active();
                               *word = wordFrom(*window, 2);
                               // Clearing the window makes same() false, so this step and the
                               // three queued behind it pass without doing anything.
                               if (!*window || word->empty()) {
                                   *window = nullptr;
                                   return;
                               }
                               ++m_finds;
                               QTest::keyClick((*window)->DocView1, Qt::Key_F,
                                               Qt::ControlModifier | Qt::ShiftModifier);
                           },
                           [window, same] {
                               // Waits for the focus as well as for the bar, so that the next step
                               // does not type before the box can take it.
                               return !same() || ((*window)->FindBarShown() &&
                                                  (*window)->FindBarText->hasFocus());
                           }});
        m_queue.push_back({"a word typed into the find bar is found",
                           [window, word, same] {
                               // The word arrives as an input method would commit it, in one event
                               // and without key presses, which is how Chinese text reaches a box.
                               if (!same()) return;
                               QInputMethodEvent commit;
                               commit.setCommitString(platform::toQString(*word));
                               QApplication::sendEvent((*window)->FindBarText, &commit);
                           },
                           [window, word, same] {
                               // A single character of the text is on one of its lines; a longer
                               // word may be broken across two.
                               return !same() ||
                                      ((*window)->FFindText == *word &&
                                       (word->size() > 2 || !(*window)->FindBarHits().empty()));
                           }});
        // No done test: what Enter does to the view is not checked, only that the following step
        // still works.
        m_queue.push_back({"Enter in the find bar",
                           [window, same] {
                               if (same()) QTest::keyClick((*window)->FindBarText, Qt::Key_Return);
                           }});
        m_queue.push_back({"Esc closes the find bar",
                           [window, same] {
                               if (same()) QTest::keyClick((*window)->FindBarText, Qt::Key_Escape);
                           },
                           [window, same] { return !same() || !(*window)->FindBarShown(); }});
    }

    // Queues one step for each window above keep, counted now: with 5 open and keep 2 it queues
    // three, and with keep at 5 or more none.
    void planClose(int keep) {
        for (int n = openWindows(); n > keep; --n) {
            auto before = std::make_shared<int>(0);
            // The count is taken when the step runs, since earlier steps of the round may have
            // changed it. Exactly one window has to go. With no active text, -1 marks the step as
            // having nothing to do.
            m_queue.push_back({"Ctrl+W closes the active text",
                               [this, before] {
                                   *before = openWindows();
                                   if (TFrmRv *w = active())
                                       QTest::keyClick(w->DocView1, Qt::Key_W, Qt::ControlModifier);
                                   else
                                       *before = -1;
                               },
                               [this, before] { return *before < 0 || openWindows() == *before - 1; }});
        }
    }

    // The state the four steps of one search share, then the result handed to a comparison. The
    // nodes can be compared by address because both searches list nodes of the same loaded tree.
    struct TSearchRun {
        std::string word; // CP936
        bool fullText = false;
        bool indexOn = false;
        bool started = false;
        bool indexReady = false; // when it started
        bool stopped = false;
        int hits = 0;
        bool answeredByIndex = false;
        std::vector<FNode *> nodes;
    };

    // A search from the search bar; compare, when set, gets its result once it ended. With the
    // word empty, one is taken from the active text when the search starts.
    void planSearch(bool fullText, bool indexOn, int length,
                    std::function<void(const TSearchRun &)> compare, std::string word = {}) {
        // Queues four steps: mode, word, start, end. An empty word after the first step means the
        // active text offered none, and the others then pass without touching the window. The
        // steps are gathered in a list of their own first so that they can go to either end of the
        // queue in order.
        auto run = std::make_shared<TSearchRun>();
        run->word = std::move(word);
        run->fullText = fullText;
        run->indexOn = indexOn;
        const std::string kind = !fullText ? "title search"
                                 : indexOn ? "full-text search, index on"
                                           : "full-text search, index off";
        std::vector<TStep> steps;
        steps.push_back({kind + ": the full-text button",
                         [this, run, length] {
                             if (run->word.empty()) run->word = wordFrom(active(), length);
                             if (run->word.empty()) return;
                             // The search reads the setting at each search.
                             m_form.Config().SearchIndex = run->indexOn ? 1 : 0;
                             // The button toggles, so it is clicked only when its state differs
                             // from the one wanted.
                             if (m_form.SbFullText->isChecked() != run->fullText)
                                 QTest::mouseClick(m_form.SbFullText, Qt::LeftButton);
                         },
                         [this, run] {
                             return run->word.empty() || m_form.SbFullText->isChecked() == run->fullText;
                         }});
        steps.push_back({kind + ": the word typed into the search box",
                         [this, run] {
                             if (run->word.empty()) return;
                             QLineEdit *edit = m_form.EdSearch->lineEdit();
                             // The old text is selected and deleted by keys before the commit,
                             // which would otherwise insert into it; the done test wants the box
                             // to hold the word and nothing else.
                             QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                             QTest::keyClick(edit, Qt::Key_Backspace);
                             QInputMethodEvent commit;
                             commit.setCommitString(platform::toQString(run->word));
                             QApplication::sendEvent(m_form.EdSearch, &commit);
                             // The box completes from its history; the completion goes.
                             if (edit->hasSelectedText()) QTest::keyClick(edit, Qt::Key_Delete);
                         },
                         [this, run] {
                             return run->word.empty() ||
                                    m_form.EdSearch->lineEdit()->text() == platform::toQString(run->word);
                         }});
        steps.push_back({kind + ": started",
                         [this, run, kind] {
                             if (run->word.empty()) return;
                             // Read before the search starts: an index that becomes ready while
                             // the files are being walked must not make that walk look like a
                             // fault in searchEnded.
                             run->indexReady = m_form.IndexService()->Ready();
                             if (chance(0.5))
                                 QTest::keyClick(m_form.EdSearch, Qt::Key_Return);
                             else
                                 QTest::mouseClick(m_form.SbSearch, Qt::LeftButton);
                             // Looked at straight after the event, so the search must have been
                             // accepted within it. The text is compared too, since a search still
                             // running from before would also say IsSearching. A search that did
                             // not start makes the last step pass at once.
                             run->started =
                                 m_search.IsSearching() && m_form.LastSearchText() == run->word;
                             if (!run->started)
                                 fail(kind + " of " + platform::ansiToUtf8(run->word) + " did not start");
                         }});
        steps.push_back(
            {kind + ": ended",
             {},
             [this, run, kind, compare] {
                 if (!run->started) return true;
                 if (m_search.IsSearching()) return false;
                 // Has to come before compare, which reads the hits, the nodes and the stopped
                 // flag it fills in.
                 searchEnded(*run, kind);
                 if (compare) compare(*run);
                 return true;
             },
             kSearchBoundMs,
             [this, run] {
                 // The first call clicks the stop button and buys 20 s. A second call means the
                 // search did not stop either, and 0 lets the step fail.
                 if (run->stopped) return 0;
                 run->stopped = true;
                 note("a search past " + std::to_string(kSearchBoundMs / 1000) +
                       " s is stopped with the stop button");
                 QTest::mouseClick(m_search.Button1, Qt::LeftButton);
                 return kStopBoundMs;
             }});
        // A comparison runs next, before anything else of the round.
        if (compare)
            m_queue.insert(m_queue.begin(), steps.begin(), steps.end());
        else
            m_queue.insert(m_queue.end(), steps.begin(), steps.end());
    }

    // Gathers the result, checks the window against the thread's own figures, counts the search
    // and may queue a comparison. It runs inside the done test of the last step, once per search.
    void searchEnded(TSearchRun &run, const std::string &kind) {
        const FSearchThd::Stats &stats = m_search.Thread()->LastStats();
        // Either the soak pressed the stop button or the thread itself reports that it stopped. A
        // stopped search has an incomplete list, so the checks below and the comparison leave it
        // out; the count label is still checked.
        run.stopped = run.stopped || stats.stopped;
        run.hits = m_search.ResultCount();
        for (int i = 0; i < run.hits; ++i)
            run.nodes.push_back(m_search.ResultNode(i));
        // The walk tests every item; an answer of the index tests none.
        run.answeredByIndex = run.fullText && run.indexOn && stats.items == 0;
        // The label groups digits in the English manner: 1234 hits must read "1,234 篇".
        const QString count = QLocale(QLocale::English).toString(run.hits) + QStringLiteral(" 篇");
        std::ostringstream what;
        what << kind << " of " << platform::ansiToUtf8(run.word) << ": " << run.hits << " hits in "
             << std::chrono::duration_cast<std::chrono::milliseconds>(stats.elapsed).count()
             << " ms" << (run.answeredByIndex ? ", by the index" : run.fullText ? ", by the walk" : "")
             << (run.stopped ? ", stopped" : "");
        note(what.str());
        if (m_search.LbCount->text() != count)
            fail(kind + ": the window says " + m_search.LbCount->text().toStdString() + " for " +
                 std::to_string(run.hits) + " hits");
        if (!run.stopped && stats.hits != static_cast<uint64_t>(run.hits))
            fail(kind + ": the thread found " + std::to_string(stats.hits) + " hits, the window lists " +
                 std::to_string(run.hits));
        // A walk is a fault only if the index was ready when the search began; before that,
        // walking is expected.
        if (run.indexOn && run.indexReady && !run.answeredByIndex && !run.stopped)
            fail(kind + " of " + platform::ansiToUtf8(run.word) +
                 ": the index was ready but the files were walked");
        if (!run.fullText)
            ++m_titleSearches;
        else if (run.indexOn)
            ++m_indexOn, m_answeredByIndex += run.answeredByIndex;
        else
            ++m_indexOff;
        m_hits += run.hits;
        // This also ends the chain: the comparing search runs with the index off, so it cannot be
        // answered by the index and queues no further comparison.
        if (!run.answeredByIndex || run.stopped) return;
        // The same search without the index, now and then, must list the same texts.
        if (m_compared >= 3 && !chance(0.5)) return;
        // A copy for the closure, kept until the walk has ended. The first three answers are
        // compared for certain, later ones about half the time. The length of 0 below is not used,
        // because the word is given.
        auto indexed = std::make_shared<TSearchRun>(run);
        planSearch(true, false, 0, [this, indexed](const TSearchRun &walked) {
            if (walked.stopped) return;
            ++m_compared;
            if (walked.nodes == indexed->nodes) return;
            // Finds the first row that differs, counted from 0: A, B, D against A, B, C, D part at
            // row 2. If one list is the beginning of the other, the row is the shorter length.
            size_t at = 0;
            while (at < walked.nodes.size() && at < indexed->nodes.size() &&
                   walked.nodes[at] == indexed->nodes[at])
                ++at;
            fail("the index found " + std::to_string(indexed->hits) + " texts holding " +
                 platform::ansiToUtf8(indexed->word) + ", the walk " + std::to_string(walked.hits) +
                 "; the lists part at row " + std::to_string(at));
        }, run.word);
    }

    // --- the clock ---

    void tick() {
        // Timers keep firing while a modal box runs its own event loop, so the box can be noticed
        // and closed from here. The current step stays in place and is looked at again at the next
        // tick.
        if (QWidget *modal = QApplication::activeModalWidget()) {
            // A box waiting for an answer would stop the soak; none is expected.
            const auto *box = qobject_cast<QMessageBox *>(modal);
            fail("a box came up: " + (box ? box->text() : modal->windowTitle()).toStdString());
            modal->close();
            return;
        }
        if (!m_current) {
            if (m_queue.empty()) {
                // An empty m_items means the catalog brought no texts or did not load in time; a
                // round could open nothing.
                if (timeUp() || m_items.empty()) {
                    finish();
                    return;
                }
                planRound();
                return;
            }
            // The step leaves the queue before it runs. A done test may call planSearch through
            // searchEnded and insert at the front, and that must not move the step being executed.
            m_current = std::make_unique<TStep>(std::move(m_queue.front()));
            m_queue.pop_front();
            // Started before the action, so the time the action itself takes counts against the
            // bound.
            m_stepClock.start();
            m_boundMs = m_current->boundMs;
            if (m_current->act) m_current->act();
            return; // what the step set off is handled before it is looked at
        }
        // Asked before the clock is looked at: a step that is over passes even when the tick that
        // finds out comes after the bound.
        if (!m_current->done || m_current->done()) {
            m_current.reset();
            return;
        }
        if (m_stepClock.elapsed() < m_boundMs) return;
        if (m_current->late)
            if (const int more = m_current->late(); more > 0) {
                // The clock is not restarted, so the extension is added to the whole time allowed,
                // and the failure message names the sum.
                m_boundMs += more;
                return;
            }
        fail(m_current->name + ": not done within " + std::to_string(m_boundMs / 1000) + " s");
        m_current.reset();
        // What followed it counted on it.
        m_queue.clear();
        // Checked here as well, so that a failure late in the run ends it without planning another
        // round.
        if (timeUp() || m_items.empty()) finish();
    }

    // Called by the timer, once by start and possibly once by finish. The same figures go to the
    // output and, when the file is open, to a CSV row whose columns must stay in the order of the
    // header written by the constructor.
    void sample() {
        TSample s;
        s.seconds = seconds();
        s.memory = readMemory();
        s.windows = openWindows();
        m_samples.push_back(s);
        // Building is asked first, so a rebuild shows as "building" whether or not an index can
        // already answer.
        const char *index = m_form.IndexService()->Building() ? "building"
                            : m_form.IndexService()->Ready()  ? "ready"
                                                              : "none";
        std::printf("sample t=%.0fs rss=%.1fMB hwm=%.1fMB anon=%.1fMB file=%.1fMB windows=%d "
                    "opened=%d finds=%d index-on=%d (by-index=%d) index-off=%d titles=%d "
                    "compared=%d hits=%lld index=%s\n",
                    s.seconds, mb(s.memory.rssKb), mb(s.memory.hwmKb), mb(s.memory.anonKb),
                    mb(s.memory.fileKb), s.windows, m_opened, m_finds, m_indexOn, m_answeredByIndex,
                    m_indexOff, m_titleSearches, m_compared, m_hits, index);
        std::fflush(stdout);
        if (m_csv)
            m_csv << s.seconds << ',' << s.memory.rssKb << ',' << s.memory.hwmKb << ','
                  << s.memory.anonKb << ',' << s.memory.fileKb << ',' << s.windows << ','
                  << m_opened << ',' << m_finds << ',' << m_indexOn << ',' << m_answeredByIndex
                  << ',' << m_indexOff << ',' << m_titleSearches << ',' << m_compared << ','
                  << m_hits << ',' << index << '\n'
                  << std::flush;
    }

    // --- the end ---

    // After the warm-up (the run's first 3 minutes, or its first third when shorter, and until
    // the index built during the run is ready, since the index is mapped into memory), the
    // samples are split into an earlier and a later half: the later median of VmRSS may lie
    // above the earlier by no more than the larger of 10 % and 32 MB.
    void judgeMemory() {
        // One minute gives 20 s, six minutes 120 s; from nine minutes on it is 180 s. An index
        // ready later than that pushes it back, while the -1 of an index not ready has no effect.
        double warmUp = std::min(kWarmUpSeconds, m_minutes * 60 / 3);
        if (m_indexReadyAt > warmUp) warmUp = m_indexReadyAt;
        std::vector<long> after;
        for (const TSample &s : m_samples)
            if (s.seconds >= warmUp) after.push_back(s.memory.rssKb);
        // An odd count leaves the middle sample out of both halves: of 7 samples the first 3 are
        // set against the last 3.
        const size_t half = after.size() / 2;
        std::printf("memory rule: after a warm-up of %.0f s, the median VmRSS of the later half of "
                    "the samples may exceed that of the earlier half by at most max(%.0f%%, %ld MB)\n",
                    warmUp, kGrowthShare * 100, kGrowthKb / 1024);
        // Too few samples is not a failure, so a short run can pass without its memory having been
        // judged.
        if (half < 3) {
            std::printf("memory: %zu samples after the warm-up, too few to judge (6 needed)\n",
                        after.size());
            return;
        }
        const long earlier = median(std::vector<long>(after.begin(), after.begin() + long(half)));
        const long later =
            median(std::vector<long>(after.begin() + long(after.size() - half), after.end()));
        // An earlier median of 200 MB allows 32 MB, as 10 % would be only 20; one of 400 MB allows
        // 40 MB. Growth of exactly the allowance still passes.
        const long allowed = std::max(kGrowthKb, static_cast<long>(earlier * kGrowthShare));
        std::printf("memory: earlier median %.1f MB, later median %.1f MB, growth %+.1f MB, "
                    "allowed %.1f MB, peak (VmHWM) %.1f MB\n",
                    mb(earlier), mb(later), mb(later - earlier), mb(allowed),
                    mb(m_samples.back().memory.hwmKb));
        if (later - earlier > allowed)
            fail("memory grew by " + std::to_string((later - earlier) / 1024) + " MB after the warm-up");
    }

    // Whether path lies in the folder the variable names (always, when it is not set): the
    // soak's settings and index must not reach the user's own.
    static bool beneath(const std::string &path, const char *variable) {
        // A comparison of text alone. The slash added at the end keeps /tmp/a from matching
        // /tmp/ab. An empty variable counts as not set.
        const char *folder = std::getenv(variable);
        if (!folder || !*folder) return true;
        std::string f = folder;
        if (f.back() != '/') f += '/';
        return path.compare(0, f.size(), f) == 0;
    }

    // Every setting as text, to compare the window's with those read back.
    static std::vector<std::pair<std::string, std::string>> describe(const FMyConfig &c) {
        // checkSettings compares the two lists by position, so the order must be the same for any
        // configuration. Bookmarks and other lists vary in length, and one entry more shifts what
        // follows it and reports that too. A setting not added here is not compared.
        std::vector<std::pair<std::string, std::string>> out;
        const auto add = [&](const std::string &name, const auto &value) {
            std::ostringstream s;
            s << value;
            out.emplace_back(name, s.str());
        };
        add("Title", c.Title);
        add("BaseDir", c.BaseDir);
        add("DefaultEncode", c.DefaultEncode);
        add("HistroyNum", c.HistroyNum);
        add("MaxOpen", c.MaxOpen);
        add("LineSpace", c.LineSpace);
        add("PunctBreak", c.PunctBreak);
        add("FontRareChars", c.FontRareChars);
        add("MainWinState", c.MainWinState);
        add("LastOpenFile", c.LastOpenFile);
        add("SearchFold", c.SearchFold);
        add("SearchIndex", c.SearchIndex);
        add("ReadingMaximized", c.ReadingMaximized);
        for (size_t i = 0; i < c.RecentTocs.size(); ++i)
            add("RecentTocs[" + std::to_string(i) + "]", c.RecentTocs[i]);
        add("RecentTocs.size", c.RecentTocs.size());
        for (const auto &[name, f] : {std::pair{"MainFont", &c.MainFont}, {"TocFont", &c.TocFont}}) {
            const std::string n = name;
            add(n + ".FontName", f->FontName);
            add(n + ".FontSize", f->FontSize);
            // Cast so that a character-sized type is written as a number and not as a raw byte.
            add(n + ".FontCharset", int(f->FontCharset));
            add(n + ".FontColor", f->FontColor);
            // Four flags side by side in the order bold, italic, underline, strike-out: bold and
            // underline alone give 1010.
            add(n + ".Style", std::to_string(f->FontBold) + std::to_string(f->FontItalic) +
                                  std::to_string(f->FontUnderline) + std::to_string(f->FontStrikeOut));
            add(n + ".BkType", f->BkType);
            add(n + ".BkColor", f->BkColor);
            add(n + ".BkFileName", f->BkFileName);
            add(n + ".BkBmpMode", f->BkBmpMode);
        }
        for (size_t i = 0; i < c.Bookmarks.size(); ++i)
            add("Bookmarks[" + std::to_string(i) + "]", FMyConfig::FormatBookmark(c.Bookmarks[i]));
        add("LastMainWinState", c.LastMainWinState);
        add("MainWinStateLeft", c.MainWinStateLeft);
        add("MainWinStateTop", c.MainWinStateTop);
        add("MainWinStateWidth", c.MainWinStateWidth);
        add("MainWinStateHeight", c.MainWinStateHeight);
        add("LastToc", c.LastToc);
        add("LastActive", c.LastActive);
        for (size_t i = 0; i < c.LastFiles.size(); ++i)
            add("LastFiles[" + std::to_string(i) + "]",
                c.LastFiles[i].FileName + "=" + FMyConfig::FormatLastFile(c.LastFiles[i]));
        add("LastFiles.size", c.LastFiles.size());
        return out;
    }

    // Needs the window closed first, since closing is what saves the session. The window's own
    // configuration is the expected side, a fresh one loaded from the same ini file the other.
    void checkSettings() {
        const FMyConfig &had = m_form.Config();
        if (!m_form.SettingsKept() || had.IniFileName.empty()) {
            fail("the settings were not kept");
            return;
        }
        if (!beneath(had.IniFileName, "XDG_CONFIG_HOME"))
            fail("settings: " + platform::ansiToUtf8(had.IniFileName) + " is not under XDG_CONFIG_HOME");
        FMyConfig back;
        back.Type = ctIni;
        back.IniFileName = had.IniFileName;
        back.Load();
        const auto want = describe(had), got = describe(back);
        int differ = 0;
        for (size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
            const std::string name = i < want.size() ? want[i].first : got[i].first;
            const std::string w = i < want.size() ? want[i].second : "<none>";
            const std::string g = i < got.size() ? got[i].second : "<none>";
            if (w == g) continue;
            ++differ;
            fail("settings: " + name + " was " + platform::ansiToUtf8(w) + ", read back " +
                 platform::ansiToUtf8(g));
        }
        note("settings: " + platform::ansiToUtf8(had.IniFileName) + " read back, " +
              std::to_string(want.size()) + " values, " + std::to_string(differ) + " differ");
    }

    void checkIndex() {
        const std::string file = IndexFileFor(m_toc.Directory);
        // An index that was neither built nor ready in this run is noted, not failed: a short run
        // can end before a build does.
        if (!m_indexBuilt && !m_form.IndexService()->Ready()) {
            note(m_indexOn ? "index: not ready by the end of the run, not checked"
                            : "index: no search used it, not checked");
            return;
        }
        if (!beneath(file, "XDG_CACHE_HOME")) fail("index: " + file + " is not under XDG_CACHE_HOME");
        FTextIndex index;
        std::string why;
        if (!index.open(file, &why)) {
            fail("index: " + file + " does not open: " + why);
            return;
        }
        if (!index.verifyBody()) {
            fail("index: " + file + " fails its body check");
            return;
        }
        note("index: " + file + " opens and passes its body check, " +
              std::to_string(index.itemCount()) + " texts");
    }

    // The order matters. The timers stop first so that no tick or sample comes in while the window
    // closes. A search left over from a failed step is stopped and waited for before the close.
    // The settings and index are checked after it, when they are on disk, and the exit comes last
    // because it ends the event loop.
    void finish() {
        m_tick.stop();
        // The last sample also gives judgeMemory at least one entry, whose VmHWM is the peak of
        // the run.
        m_sampler.stop();
        // The end's figures, unless the timer has just taken them.
        if (m_samples.empty() || seconds() - m_samples.back().seconds >= 1) sample();
        if (m_search.IsSearching()) m_search.StopAndWait();
        m_closing = true;
        // Closes but does not destroy the window: main holds it on its stack, so the checks below
        // can still read its configuration and index service.
        m_form.close();
        judgeMemory();
        checkSettings();
        checkIndex();
        std::printf("done: %d rounds, %d texts opened, %d finds, %d full-text searches with the "
                    "index on (%d answered by it, %d compared with the walk), %d with it off, %d "
                    "title searches, %lld hits\n",
                    m_rounds, m_opened, m_finds, m_indexOn, m_answeredByIndex, m_compared,
                    m_indexOff, m_titleSearches, m_hits);
        if (m_failures.empty()) {
            std::printf("verdict: PASS\n");
        } else {
            std::printf("verdict: FAIL (%zu)\n", m_failures.size());
            for (const std::string &f : m_failures)
                std::printf("  %s\n", f.c_str());
            m_status = 1;
        }
        std::fflush(stdout);
        QCoreApplication::exit(m_status);
    }

    TMainForm &m_form;
    FTocTree &m_toc;
    TSearchFrm &m_search;
    const double m_minutes;
    std::mt19937 m_rng;
    QElapsedTimer m_clock;
    QTimer m_tick, m_sampler;
    // A double-ended queue because comparisons are put in front of the planned steps.
    std::deque<TStep> m_queue;
    // Empty between two steps, which is how tick knows to take the next one.
    std::unique_ptr<TStep> m_current;
    QElapsedTimer m_stepClock;
    // The running step's bound with any extension late has granted, measured on m_stepClock.
    qint64 m_boundMs = 0;
    std::vector<TocNode *> m_items;
    std::vector<TSample> m_samples;
    std::vector<std::string> m_failures;
    std::ofstream m_csv;
    // Seconds into the run, or -1 while no index has been ready.
    double m_indexReadyAt = -1;
    bool m_indexBuilt = false;
    bool m_indexJustReady = false;
    bool m_closing = false;
    int m_status = 0;
    int m_rounds = 0, m_opened = 0, m_finds = 0;
    int m_indexOn = 0, m_answeredByIndex = 0, m_indexOff = 0, m_titleSearches = 0, m_compared = 0;
    long long m_hits = 0;
};

// Status 2 tells a wrong command line from a failed run, which gives 1.
int usage() {
    std::fprintf(stderr, "usage: lumvex-soak FOLDER [--minutes N] [--seed S] [--csv FILE]\n");
    return 2;
}

} // namespace

// The arguments are read before QApplication exists, so a wrong command line is answered without a
// display, and Qt's own options are refused as unknown.
int main(int argc, char **argv) {
    FillUiStrings();
    std::string folder, csv;
    double minutes = 1;
    // Printed below with the folder and the time, so a run can be repeated with the same draws.
    unsigned seed = std::random_device{}();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option given last without its value matches none of the branches and ends in usage().
        const bool hasValue = i + 1 < argc;
        if (a == "--minutes" && hasValue) {
            char *end = nullptr;
            minutes = std::strtod(argv[++i], &end);
            // Trailing text such as "5m" is refused. Written as a negation so that a value that is
            // not a number is refused too, along with 0, negative values and an empty argument.
            if (*end || !(minutes > 0)) return usage();
        } else if (a == "--seed" && hasValue) {
            seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (a == "--csv" && hasValue) {
            csv = argv[++i];
        } else if (!a.empty() && a[0] != '-' && folder.empty()) {
            folder = a;
        } else {
            return usage();
        }
    }
    if (folder.empty()) return usage();
    QApplication app(argc, argv);
    // The soak closes the window itself and checks what it saved before it ends.
    QApplication::setQuitOnLastWindowClosed(false);
    platform::installFontSubstitutions();
    std::printf("lumvex-soak: %s for %g minutes, seed %u\n", folder.c_str(), minutes, seed);
    std::fflush(stdout);
    TMainFormOptions options;
    // Where the program itself stands, so the window finds the same ini file.
    options.exePath = LUMVEX_BIN_DIR "/lumvex";
    // The folder goes in as an argument of the program would, turned from the system's encoding
    // into the one the program uses inside.
    options.arguments.push_back(platform::fromQString(QString::fromLocal8Bit(folder.c_str())));
    TMainForm form(std::move(options));
    form.show();
    form.activateWindow();
    // Shortcuts reach only the active window; without a window manager nothing activates it.
    QApplication::setActiveWindow(&form);
    auto *soak = new TSoak(form, minutes, seed, csv);
    // Deferred until the event loop runs, because finish ends the run with exit(), which works
    // only on a running loop. That call's status is what exec returns: 0 for a pass, 1 for a
    // failure.
    QTimer::singleShot(0, soak, [soak] { soak->start(); });
    const int status = QApplication::exec();
    return status;
}
