#pragma once
// A reading window on exact made-up metrics, over files in a temporary folder, with its messages
// recorded instead of shown.

#include "reader/frmrvunt.h"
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

inline void put32(std::string &out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A qz.dat holding the given entries in order (name, picture bytes).
inline std::string makeQzFile(const std::vector<std::pair<std::string, std::string>> &entries) {
    size_t indexSize = 0;
    for (const auto &e : entries)
        indexSize += e.first.size() + 2 + 8;
    std::string index, data;
    for (const auto &e : entries) {
        index += e.first;
        index += '\0';
        index += '\0';
        put32(index, static_cast<uint32_t>(indexSize + data.size()));
        put32(index, static_cast<uint32_t>(e.second.size()));
        data += e.second;
    }
    return index + data;
}

// The GIF of a real character, from the sample collection's store.
inline std::string sampleGif() {
    FQzClass sample;
    sample.Dir = std::string(LUMVEX_SOURCE_DIR) + "/data/sample/qz/";
    sample.Load();
    const FQzItem *item = sample.Find("U+20000");
    return item ? sample.rawData(*item) : std::string();
}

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
