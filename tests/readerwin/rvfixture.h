#pragma once
// A reading window on exact made-up metrics, over files in a temporary folder, with its messages
// recorded instead of shown.

#include "reader/frmrvunt.h"
#include "reader/qzfile.h"
#include "reader/uqz.h"
#include "support/testsupport.h"
#include "textview/docview.h"
#include "textview/dvstyle.h"
#include "textview/fakemeasure.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rvtest {

// What an item shows: its style or kind and its text.
using Item = std::pair<int, std::string>;

inline std::vector<Item> itemsOf(const textview::TDocView &view) {
    std::vector<Item> out;
    for (const auto &it : view.Items())
        out.emplace_back(it.StyleNumber, std::string(view.Document().Text(it)));
    return out;
}

using qztest::makeQzFile;
using qztest::sampleGif;

struct Reading {
    testsupport::TempDir dir;
    textview::TDVStyle style;
    FQzClass qz;
    std::unique_ptr<TFrmRv> w = std::make_unique<TFrmRv>();
    std::vector<std::string> messages;
    int64_t clock = 1000;

    explicit Reading(int width = 400, int height = 300) {
        MakeReadingStyles(style);
        w->SetDVStyle(&style);
        w->DocView1->SetMeasurer(std::make_unique<tvtest::FakeMeasurer>());
        w->OnMessage = [this](const std::string &m) { messages.push_back(m); };
        w->Clock = [this] { return clock; };
        w->resize(width, height);
        w->show();
    }
    int body() const { return style.Tag; }
    // Writes the store with entries X (a real picture) and BAD (bytes that do not decode).
    void withStore() {
        dir.write("qz/qz.dat", makeQzFile({{"X", sampleGif()}, {"BAD", "not a picture"}}));
        qz.Dir = dir.file("qz/");
        qz.Load();
        w->FQz = &qz;
    }
    void load(const std::string &bytes, const std::string &name = "t.txt") {
        w->FFileName = dir.write(name, bytes);
        w->LoadFile();
    }
};

} // namespace rvtest
