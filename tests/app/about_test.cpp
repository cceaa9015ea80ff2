// The About box at the desktop's font sizes: every line whole inside the box, none over another.
#include "app/about.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include <string>
#include <vector>

namespace {

// Puts the application font back however a row ends.
class AppFontScope {
public:
    AppFontScope() : m_saved(QApplication::font()) {}
    ~AppFontScope() { QApplication::setFont(m_saved); }
    AppFontScope(const AppFontScope &) = delete;
    AppFontScope &operator=(const AppFontScope &) = delete;

private:
    QFont m_saved;
};

TEST(AboutBox, NoLineIsCutOrCoveredAtAnyDesktopFontSize) {
    struct Row {
        const char *fault;
        int points; // the desktop's font
        std::string version;
    };
    const Row rows[] = {
        // The system line of a Linux kernel is far longer than the box was drawn for.
        {"the system line at the designed size", 9, "()"},
        {"a version text longer than the box", 9,
         "(1.2.3.4 built for the collections of a very long name indeed, again and again)"},
        {"a larger desktop font", 12, "()"},
        {"a large desktop font", 16, "(1.2.3.4)"},
        {"a very large desktop font", 28, "(1.2.3.4)"},
    };
    int designedPixels = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.fault);
        AppFontScope scope;
        QFont font = QApplication::font();
        font.setPointSize(row.points);
        QApplication::setFont(font);
        TAboutForm about;
        about.FVersionText = row.version;
        about.OpenUrl = [](const QUrl &) {};
        about.show();
        ASSERT_FALSE(about.Label6->text().isEmpty());

        const std::vector<QLabel *> lines = {about.Label7, about.Label1, about.Label3, about.Label2,
                                             about.Label4, about.Label5, about.Label6};
        std::vector<QWidget *> controls(lines.begin(), lines.end());
        controls.push_back(about.Button1);
        for (QLabel *l : lines) {
            SCOPED_TRACE(l->objectName().toStdString());
            const QFontMetrics fm(l->font());
            EXPECT_GE(l->contentsRect().width(), fm.horizontalAdvance(l->text()))
                << "cut at the right";
            EXPECT_GE(l->contentsRect().height(), fm.height()) << "cut at the bottom";
        }
        EXPECT_GE(about.Button1->width(), about.Button1->sizeHint().width());
        EXPECT_GE(about.Button1->height(), about.Button1->sizeHint().height());
        for (size_t i = 0; i < controls.size(); ++i) {
            SCOPED_TRACE(controls[i]->objectName().toStdString());
            EXPECT_TRUE(about.rect().contains(controls[i]->geometry())) << "outside the box";
            for (size_t j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                    << "over " << controls[j]->objectName().toStdString();
        }
        // A larger desktop font makes the box's text larger, not only its box.
        const int pixels = about.Label4->fontInfo().pixelSize();
        if (designedPixels == 0) designedPixels = pixels;
        if (row.points >= 16) {
            EXPECT_GT(pixels, designedPixels);
        }
    }
}

} // namespace
