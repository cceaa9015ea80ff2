#include "searchunt.h"

#include "catalog/catanode.h"
#include "platform/codepage.h"
#include "search/hitcontext.h"
#include "text/textmatch.h"
#include "text/texttrim.h"
#include "textview/dvrarechar.h"
#include "uitext/uistrings.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QBoxLayout>
#include <QProgressBar>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

constexpr int kTitleColumnWidth = 150;
constexpr int kFileColumnWidth = 300;
constexpr int kContextColumnWidth = 360;
constexpr int kPanelHeight = 21;
constexpr int kLabelWidth = 66;
constexpr int kGlyphFrames = 8;
constexpr std::chrono::milliseconds kGlyphTick{100};

// Draws the context column's text with its hit in bold and in the link colour; text before
// a hit that does not fit is elided on the left, so the hit stays in sight.
class FContextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        const QPoint hit = index.data(HitRole).toPoint();
        if (hit.y() <= 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const QString text = o.text;
        o.text.clear();
        const QWidget *w = o.widget;
        QStyle *style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, painter, w);
        const QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &o, w).adjusted(2, 0, -2, 0);
        QFont bold = o.font;
        bold.setBold(true);
        const QFontMetrics plainMetrics(o.font), boldMetrics(bold);
        const QString hitText = text.mid(hit.x(), hit.y());
        const int hitWidth = boldMetrics.horizontalAdvance(hitText);
        // Before the hit at most half the room that the hit leaves, the rest after it.
        const int room = std::max(0, r.width() - hitWidth);
        QString before = text.left(hit.x());
        const QString after = text.mid(hit.x() + hit.y());
        const int afterWidth = plainMetrics.horizontalAdvance(after);
        before = plainMetrics.elidedText(before, Qt::ElideLeft,
                                         std::max(room / 2, room - afterWidth));
        const bool selected = o.state & QStyle::State_Selected;
        const QColor ink = o.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        const QColor mark = selected ? ink : o.palette.color(QPalette::Link);
        painter->save();
        painter->setClipRect(r);
        int x = r.left();
        const int baseline = r.top() + (r.height() + plainMetrics.ascent() - plainMetrics.descent()) / 2;
        painter->setFont(o.font);
        painter->setPen(ink);
        painter->drawText(x, baseline, before);
        x += plainMetrics.horizontalAdvance(before);
        painter->setFont(bold);
        painter->setPen(mark);
        painter->drawText(x, baseline, hitText);
        x += hitWidth;
        painter->setFont(o.font);
        painter->setPen(ink);
        painter->drawText(x, baseline,
                          plainMetrics.elidedText(after, Qt::ElideRight, r.right() - x));
        painter->restore();
    }
};

} // namespace

QString ShownContextText(std::string_view context, std::string_view searchText, bool fold,
                         QPoint *hit) {
    const std::string shown = ShownContext(context);
    // The hit is found as the search found it, in the shown text's CP936 bytes.
    size_t length = 0;
    const FNeedle needle(searchText, EMatchCoding::Ansi, fold);
    const size_t at = needle.empty() ? FNeedle::npos : needle.find(shown, 0, &length);
    // A reference a font can draw becomes its character, as the reading window draws it.
    QString out;
    int hitStart = -1, hitEnd = -1;
    size_t run = 0;
    auto flush = [&](size_t upTo) {
        if (upTo > run) out += platform::toQString(std::string_view(shown).substr(run, upTo - run));
    };
    for (size_t i = 0; i <= shown.size();) {
        if (i == at) {
            flush(i);
            run = i;
            hitStart = static_cast<int>(out.size());
        }
        if (at != FNeedle::npos && i == at + length) {
            flush(i);
            run = i;
            hitEnd = static_cast<int>(out.size());
        }
        if (i == shown.size()) break;
        size_t len = 0;
        const char32_t cp = shown[i] == '[' ? platform::referenceAt(shown, i, len) : 0;
        if (cp != 0 && textview::FontHasCodePoint(cp) &&
            (at == FNeedle::npos || i + len <= at || i >= at + length || (i == at && len == length))) {
            flush(i);
            out += QString::fromUcs4(&cp, 1);
            i += len;
            run = i;
            continue;
        }
        i += platform::isLeadByte(static_cast<unsigned char>(shown[i])) ? 2 : 1;
    }
    flush(shown.size());
    if (hit)
        *hit = hitStart >= 0 && hitEnd > hitStart ? QPoint(hitStart, hitEnd - hitStart) : QPoint();
    return out;
}

// The rows of the list: one node per hit. Hits wait in m_pending until the event loop comes
// round, so that a batch of them is one insertion, one layout and one repaint. A row's texts
// are made when it is drawn: of thousands of hits only a screenful is ever converted.
class FSearchResults : public QAbstractTableModel {
public:
    explicit FSearchResults(QObject *parent) : QAbstractTableModel(parent) {
        m_flush.setSingleShot(true);
        m_flush.setInterval(0);
        QObject::connect(&m_flush, &QTimer::timeout, [this] { flush(); });
    }

    void add(FNode *node, std::string context) {
        m_pending.push_back({node, std::move(context)});
        if (!m_flush.isActive()) m_flush.start();
    }
    // A third column, the text around the file's first occurrence, for a content search.
    void setShowsContext(bool on) {
        if (on == m_showsContext) return;
        beginResetModel();
        m_showsContext = on;
        endResetModel();
    }
    // The search the contexts mark the hits of.
    void setSearch(std::string text, bool fold) {
        m_searchText = std::move(text);
        m_fold = fold;
    }
    void flush() {
        m_flush.stop();
        if (m_pending.empty()) return;
        const int first = static_cast<int>(m_rows.size());
        beginInsertRows({}, first, first + static_cast<int>(m_pending.size()) - 1);
        m_rows.insert(m_rows.end(), m_pending.begin(), m_pending.end());
        m_pending.clear();
        endInsertRows();
    }
    void clear() {
        m_flush.stop();
        m_pending.clear();
        beginResetModel();
        m_rows.clear();
        endResetModel();
    }
    FNode *node(int row) const {
        return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[row].node : nullptr;
    }

    int rowCount(const QModelIndex &parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex &parent) const override {
        return parent.isValid() ? 0 : m_showsContext ? 3 : 2;
    }
    QVariant data(const QModelIndex &index, int role) const override {
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != HitRole) return {};
        const FNode *n = node(index.row());
        if (!n) return {};
        if (index.column() == 2) {
            QPoint hit;
            const QString shown = ShownContextText(m_rows[static_cast<size_t>(index.row())].context,
                                                   m_searchText, m_fold, &hit);
            return role == HitRole ? QVariant(hit) : QVariant(shown);
        }
        if (role == HitRole) return {};
        if (index.column() == 0)
            return n->TreeNode ? platform::toQString(n->TreeNode->text()) : QString();
        return platform::toQString(n->Path());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        // The context column has no entry in the interface texts: its header says what it is.
        if (section == 2) return QStringLiteral("上下文");
        return platform::toQString(UiString(section == 0 ? kUiSearchResults : kUiFileColumn));
    }

private:
    struct Row {
        FNode *node;
        std::string context; // CP936; empty outside a content search with context
    };
    std::vector<Row> m_rows;
    std::vector<Row> m_pending;
    QTimer m_flush;
    bool m_showsContext = false;
    std::string m_searchText;
    bool m_fold = false;
};

// --- TBusyGlyph -------------------------------------------------------------------------------

TBusyGlyph::TBusyGlyph(QWidget *parent) : QWidget(parent) {
    setFixedSize(16, 16);
    m_timer.setInterval(kGlyphTick);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_frame = (m_frame + 1) % kGlyphFrames;
        update();
    });
}

void TBusyGlyph::Start() {
    m_timer.start();
    update();
}

void TBusyGlyph::Stop() {
    m_timer.stop();
    m_frame = 0;
    update();
}

void TBusyGlyph::paintEvent(QPaintEvent *) {
    // Eight dots round a circle, the one of this frame darkest and the ones behind it fading.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double radius = std::min(width(), height()) / 2.0 - 2.5;
    const QColor ink = palette().color(QPalette::WindowText);
    for (int i = 0; i < kGlyphFrames; ++i) {
        const int age = (m_frame - i + kGlyphFrames) % kGlyphFrames;
        QColor c = ink;
        c.setAlphaF(Active() ? 1.0 - age / double(kGlyphFrames) : 0.3);
        p.setBrush(c);
        const double a = 2 * M_PI * i / kGlyphFrames;
        p.drawEllipse(centre + QPointF(radius * std::sin(a), -radius * std::cos(a)), 1.6, 1.6);
    }
}

// --- TSearchFrm -------------------------------------------------------------------------------

TSearchFrm::TSearchFrm(QWidget *mainWindow) : TDockableForm(mainWindow) {
    setObjectName(QStringLiteral("SearchFrm"));
    setWindowTitle(platform::toQString(UiString(kUiSearchResults)));
    resize(DesignWidth, DesignHeight);

    auto *client = new QWidget;
    auto *column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Panel1 = new QWidget(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(kPanelHeight);
    auto *row = new QHBoxLayout(Panel1);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(4);
    Label1 = new QLabel(platform::toQString(UiString(kUiSearching)), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setMinimumWidth(kLabelWidth);
    Animate1 = new TBusyGlyph(Panel1);
    Animate1->setObjectName(QStringLiteral("Animate1"));
    Button1 = new QPushButton(platform::toQString(UiString(kUiStopSearch)), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setMinimumSize(75, kPanelHeight);
    connect(Button1, &QPushButton::clicked, this, &TSearchFrm::Button1Click);
    row->addWidget(Label1);
    row->addWidget(Animate1);
    row->addWidget(Button1);
    row->addStretch(1);
    Panel1->hide();

    m_results = new FSearchResults(this);
    LvSearchResu = new QTreeView(client);
    LvSearchResu->setObjectName(QStringLiteral("LvSearchResu"));
    LvSearchResu->setModel(m_results);
    LvSearchResu->setRootIsDecorated(false);
    LvSearchResu->setItemsExpandable(false);
    LvSearchResu->setUniformRowHeights(true);
    LvSearchResu->setSelectionBehavior(QAbstractItemView::SelectRows);
    LvSearchResu->setSelectionMode(QAbstractItemView::SingleSelection);
    LvSearchResu->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LvSearchResu->setAllColumnsShowFocus(true);
    LvSearchResu->header()->setStretchLastSection(false);
    LvSearchResu->setColumnWidth(0, kTitleColumnWidth);
    LvSearchResu->setColumnWidth(1, kFileColumnWidth);
    LvSearchResu->setItemDelegateForColumn(2, new FContextDelegate(LvSearchResu));
    // A double-click on an empty part of the list hits no row and opens nothing.
    connect(LvSearchResu, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &) { LvSearchResuDblClick(); });

    // The index being built: a bar with its percentage and files, and a stop.
    PanelIndex = new QWidget(client);
    PanelIndex->setObjectName(QStringLiteral("PanelIndex"));
    PanelIndex->setFixedHeight(kPanelHeight);
    auto *indexRow = new QHBoxLayout(PanelIndex);
    indexRow->setContentsMargins(2, 0, 2, 0);
    indexRow->setSpacing(4);
    LbIndex = new QLabel(QStringLiteral("正在建立全文索引"), PanelIndex);
    LbIndex->setObjectName(QStringLiteral("LbIndex"));
    // The label is always as wide as its text, and the bar gives way: in a panel narrower than
    // the row's minimum widths together the layout cuts the widest of them first, which was the
    // label, its last character shown half.
    LbIndex->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    PbIndex = new QProgressBar(PanelIndex);
    PbIndex->setObjectName(QStringLiteral("PbIndex"));
    PbIndex->setTextVisible(true);
    PbIndex->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    BtnStopIndex = new QPushButton(QStringLiteral("停止建立"), PanelIndex);
    BtnStopIndex->setObjectName(QStringLiteral("BtnStopIndex"));
    BtnStopIndex->setMinimumSize(75, kPanelHeight);
    connect(BtnStopIndex, &QPushButton::clicked, this, [this] {
        if (OnStopIndex) OnStopIndex(this);
    });
    indexRow->addWidget(LbIndex);
    indexRow->addWidget(PbIndex, 1);
    indexRow->addWidget(BtnStopIndex);
    PanelIndex->hide();

    column->addWidget(PanelIndex);
    // The number of hits, counted while the search runs and kept after it.
    LbCount = new QLabel(client);
    LbCount->setObjectName(QStringLiteral("LbCount"));
    LbCount->setContentsMargins(4, 1, 4, 1);
    connect(m_results, &QAbstractItemModel::rowsInserted, this, [this] { updateCount(); });
    connect(m_results, &QAbstractItemModel::modelReset, this, [this] { updateCount(); });

    column->addWidget(Panel1);
    column->addWidget(LvSearchResu, 1);
    column->addWidget(LbCount);
    SetClientWidget(client);
    EnsureThread();
}

TSearchFrm::~TSearchFrm() {
    // The thread goes first: it stops, and nothing it still had reaches the list.
    m_thread.reset();
}

void TSearchFrm::EnsureThread() {
    if (m_thread) return;
    m_thread = std::make_unique<FSearchThd>();
    connect(m_thread.get(), &FSearchThd::OnFound, this,
            [this](FSearchThd *thread, FNode *node) {
                if (node) m_results->add(node, thread->FoundContext());
            });
    connect(m_thread.get(), &FSearchThd::OnDone, this, [this](FSearchThd *) { SearchDone(); });
}

bool TSearchFrm::IsSearching() const {
    return m_thread && m_thread->Busy();
}

void TSearchFrm::ClearResults() {
    m_results->clear();
}

bool TSearchFrm::StartSearch(FSearchJob job) {
    if (job.SearchText.empty() || IsSearching()) return false;
    EnsureThread();
    job.WithContext = job.SearchMode == smContents;
    showContextColumn(job.WithContext);
    m_results->setSearch(TrimBlanks(job.SearchText), job.SearchFold);
    // Shown only for a search that runs: one the thread refuses would never end to hide it.
    if (!m_thread->StartSearch(job)) return false;
    m_job = std::move(job);
    updateCount();
    Panel1->show();
    Animate1->Start();
    return true;
}

void TSearchFrm::showContextColumn(bool on) {
    QHeaderView *header = LvSearchResu->header();
    if (!on) {
        // The file column, the last one then, keeps its width.
        header->setStretchLastSection(false);
        m_results->setShowsContext(false);
        return;
    }
    m_results->setShowsContext(true);
    // The context column fills the list to its right edge and follows its width; the title and
    // file columns keep theirs, the user's to change. Some 30 characters of context want more
    // room than a column's default: the stretched column keeps that much in a narrower list,
    // which then scrolls.
    if (!header->stretchLastSection()) LvSearchResu->setColumnWidth(2, kContextColumnWidth);
    header->setStretchLastSection(true);
}

void TSearchFrm::IndexBuildStarted(bool rebuild) {
    LbIndex->setText(rebuild ? QStringLiteral("正在更新全文索引") : QStringLiteral("正在建立全文索引"));
}

void TSearchFrm::ShowIndexProgress(int done, int total) {
    PbIndex->setRange(0, std::max(1, total));
    PbIndex->setValue(done);
    PbIndex->setFormat(QStringLiteral("%p% (%1 / %2)").arg(done).arg(total));
    PanelIndex->show();
}

void TSearchFrm::IndexBuildEnded() {
    PanelIndex->hide();
}

void TSearchFrm::AddResult(FNode *node) {
    if (node) m_results->add(node, std::string());
}

void TSearchFrm::SearchDone() {
    flushResults();
    Animate1->Stop();
    Panel1->hide();
    updateCount();
}

void TSearchFrm::Button1Click() {
    if (m_thread) m_thread->RequestStop();
}

void TSearchFrm::LvSearchResuDblClick() {
    const QModelIndex current = LvSearchResu->currentIndex();
    if (!current.isValid() || !LvSearchResu->selectionModel()->isRowSelected(current.row())) return;
    FNode *node = m_results->node(current.row());
    if (node && OnOpenHit) OnOpenHit(this, node, m_job.SearchText, m_job.SearchFold);
}

void TSearchFrm::StopAndWait() {
    if (!IsSearching()) return;
    m_thread->RequestStop();
    // The thread hands its last hits and its end over as queued calls on the thread object.
    // Only those are run here, so no other event (a posted start-up step, user input) can slip
    // in between; the walk ends after the item being tested, so the wait is short.
    while (m_thread->Busy()) {
        QCoreApplication::sendPostedEvents(m_thread.get(), QEvent::MetaCall);
        if (m_thread->Busy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int TSearchFrm::ResultCount() const {
    return m_results->rowCount({});
}

FNode *TSearchFrm::ResultNode(int row) const {
    return m_results->node(row);
}

void TSearchFrm::updateCount() {
    const int n = ResultCount();
    LbCount->setText(n == 0 && !IsSearching() && m_job.SearchText.empty()
                         ? QString()
                         : QLocale(QLocale::English).toString(n) + QStringLiteral(" 篇"));
}

void TSearchFrm::flushResults() {
    m_results->flush();
}
