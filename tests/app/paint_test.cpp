// Many short texts open at once in the real main window, each painted: a one-line document is
// the smallest that has a single draw line, which the painting must not read past.
#include "app/main.h"

#include "reader/tabwindow.h"
#include "reader/frmrvunt.h"
#include "support/testsupport.h"
#include "textview/docview.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTabBar>
#include <QTest>

#include <sstream>
#include <string>
#include <vector>

namespace {

bool hasDarkPixel(const QImage &image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) return true;
    return false;
}

TEST(MainFormPainting, EightOneLineTextsOpenAtOnceAndEachPaints) {
    testsupport::TempHome home;
    testsupport::TempDir program, texts;
    std::ostringstream diagnostics;
    TMainFormOptions o;
    o.exePath = program.file("lumvex");
    o.appDataFolder = home.configHome();
    o.diagnostics = &diagnostics;
    for (int i = 0; i < 8; ++i)
        o.arguments.push_back(texts.write("t" + std::to_string(i) + ".txt", "one line\r\n"));
    TMainForm form(o);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTabBar &tabs = *form.PageControl();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabs.count() == 8; }));
    for (int i = 0; i < tabs.count(); ++i) {
        auto *w = dynamic_cast<TFrmRv *>(TabWindow(tabs, i));
        ASSERT_NE(w, nullptr) << i;
        w->ActivateWindow();
        // Painted through the view's own paint event, as the screen would have it.
        const QImage shot = w->DocView1->viewport()->grab().toImage();
        ASSERT_FALSE(shot.isNull()) << w->FFileName;
        EXPECT_TRUE(hasDarkPixel(shot)) << w->FFileName << ": the line was drawn";
    }
    form.close();
}

} // namespace
