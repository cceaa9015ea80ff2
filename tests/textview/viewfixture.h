#pragma once
// A shown text view on the offscreen platform for the selection, mouse and painting tests.
// With exact metrics (fakemeasure.h) single bytes are 10 px wide, two-byte characters 20 px, a
// line of style 0 is 15 px high from Top = 1, and text starts at the left margin x = 5.

#include "fakemeasure.h"

#include "textview/docview.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tvtest {

struct ShownView {
    textview::TDVStyle style;
    textview::TDocView view;
    explicit ShownView(int w = 400, int h = 200, bool exactMetrics = true) {
        view.SetStyle(&style);
        if (exactMetrics) view.SetMeasurer(std::make_unique<FakeMeasurer>());
        view.resize(w, h);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    // The first draw line of item `item`, or -1.
    int drawLineOf(int item) const {
        const auto &lines = view.DrawLines();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].ItemIndex == item) return static_cast<int>(i);
        return -1;
    }
    // The centre of draw line i in view coordinates.
    QPoint centreOf(int i) const {
        const textview::TDrawLineInfo &dl = view.DrawLines().at(static_cast<size_t>(i));
        return QPoint(dl.Left + dl.Width / 2 - view.HPos(),
                      dl.Top + dl.Height / 2 - view.VPos() * view.VSmallStep());
    }
};

} // namespace tvtest
