// The reading look and the collection's own resources as the main window handles them: the font
// command on a substituted face, and the missing-character store of the opened collection.
#include "app/main.h"

#include "catalog/cataunt.h"
#include "platform/fonts.h"
#include "reader/qzfile.h"
#include "reader/uqz.h"
#include "support/appmachine.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDialog>
#include <QFontInfo>
#include <QTest>
#include <QTimer>

namespace {

struct Started {
    TMainForm form;
    explicit Started(TMainFormOptions o) : form(std::move(o)) {
        form.show();
        QCoreApplication::sendPostedEvents(&form);
    }
};

// The stored face is a name the desktop lacks, drawn through its substitute. The real dialog
// must open on that substitute, and OK after a change of size alone keeps the stored name.
TEST(MainFormFonts, TheFontDialogOpensOnTheFaceDrawnAndASizeChangeKeepsTheStoredName) {
    platform::installFontSubstitutions(); // as the program does at start
    testsupport::AppMachine m;
    m.coll.write("toc.xml", "<TOC NAME=\"C\"></TOC>");
    const std::string song = testsupport::ansi("宋体");
    m.ini = "[FONT]\r\nFontName=" + song + "\r\nFontSize=12\r\n";
    Started s(m.options());
    const QString drawn = QFontInfo(QFont(QString::fromUtf8("宋体"))).family();
    ASSERT_NE(drawn, QString::fromUtf8("宋体")) << "the start substitutes the face";

    std::string openedOn;
    bool answered = false;
    // The dialog is modal: it is looked for while its loop runs, and changed as a user would.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFontDialog *>(QApplication::activeModalWidget());
        if (!dialog || answered) return;
        answered = true;
        QFont f = dialog->currentFont();
        openedOn = f.family().toStdString();
        f.setPointSize(17);
        dialog->setCurrentFont(f);
        dialog->accept();
    });
    poll.start(10);
    s.form.RunFontDialog = nullptr; // the real dialog
    s.form.Action_ChangeFont->trigger();
    ASSERT_TRUE(answered);
    EXPECT_EQ(openedOn, drawn.toStdString()) << "the dialog opens on the face the view draws with";
    EXPECT_EQ(m.saved("FONT", "FontName"), song) << "no change of face keeps the stored name";
    EXPECT_EQ(m.saved("FONT", "FontSize"), "17");

    // A face really chosen is stored as chosen.
    s.form.RunFontDialog = [](QFont &font) {
        font.setFamily(QStringLiteral("DejaVu Sans"));
        return true;
    };
    s.form.Action_ChangeFont->trigger();
    EXPECT_EQ(m.saved("FONT", "FontName"), "DejaVu Sans");
}

// The store a collection was built with wins over the one beside the program, and opening
// another catalog switches to that catalog's store, or back to the program's.
TEST(MainFormQz, TheOpenedCollectionsOwnStoreWinsAndFollowsTheCatalogOpened) {
    testsupport::AppMachine m;
    const std::string gif = qztest::sampleGif();
    ASSERT_FALSE(gif.empty());
    m.program.write("qz/qz.dat", qztest::makeQzFile({{"beside-program", gif}}));
    m.coll.write("toc.xml", "<TOC NAME=\"Own\"></TOC>");
    m.coll.write("qz/qz.dat", qztest::makeQzFile({{"own", gif}}));
    testsupport::TempDir plain;
    plain.write("toc.xml", "<TOC NAME=\"Plain\"></TOC>");
    Started s(m.options());
    // The one store the window has, whichever it reads: the entries tell which.
    auto storeOf = [&] {
        const FQzClass &q = *s.form.QzStore();
        return std::string(q.Find("own") ? "own" : "") +
               (q.Find("beside-program") ? "beside-program" : "");
    };
    EXPECT_EQ(storeOf(), "own") << "the collection's own store at start";
    std::string next;
    s.form.RunOpenTocDialog = [&](const std::string &) { return next; };
    const std::pair<std::string, const char *> opened[] = {
        {plain.file("toc.xml"), "beside-program"},
        {m.coll.file("toc.xml"), "own"},
    };
    for (const auto &[toc, store] : opened) {
        next = toc;
        s.form.Action_OpenToc->trigger();
        EXPECT_EQ(storeOf(), store) << toc;
    }
}

} // namespace
