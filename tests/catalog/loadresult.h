#pragma once
// Everything a catalog load gives, to compare one load with another: the tree (each node's
// depth, kind, image, title, path and the record's way back to its node), the catalog-wide
// values, the messages, the home pages asked for with the values they were asked under, and the
// result.

#include "catalog/cataload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct LoadResult {
    std::vector<std::string> tree;
    std::string values;
    std::vector<std::string> messages;
    std::vector<std::string> homes;
    bool result = false;
    bool fromCache = false;

    // What the load gives, whatever it was read from.
    bool operator==(const LoadResult &o) const {
        return tree == o.tree && values == o.values && messages == o.messages && homes == o.homes &&
               result == o.result;
    }
};

inline std::string valuesOf(const FTocCatalog &c) {
    return "Title=" + c.Title + " Home=" + c.Home + " EncodingName=" + c.EncodingName +
           " Encoding=" + std::to_string(c.Encoding);
}

// Loads the catalog's Directory and takes down what the load gave.
inline LoadResult loadAndRecord(FTocCatalog &c) {
    LoadResult r;
    c.OnMessage = [&r](const std::string &m) { r.messages.push_back(m); };
    c.OnOpenHome = [&r, &c](TocNode *root) {
        r.homes.push_back(std::string(root->text()) + " " + valuesOf(c));
    };
    r.result = c.loadCatalog();
    r.fromCache = c.loadedFromCache();
    r.values = valuesOf(c);
    const TocTree &t = c.tree();
    for (const TocNode *n = t.first(); n; n = t.next(n)) {
        const FNode *d = n->data();
        r.tree.push_back(std::to_string(n->level()) + (d->Kind == nkItem ? " I " : " F ") +
                         std::to_string(n->imageIndex()) + " " + std::string(n->text()) + "|" +
                         d->Path() + (d->TreeNode == n ? "" : " (record of another node)"));
    }
    c.OnMessage = nullptr;
    c.OnOpenHome = nullptr;
    return r;
}

inline std::string describe(const LoadResult &r) {
    std::string s = r.values + (r.result ? " ok" : " stopped") + "\n";
    for (const std::string &m : r.messages)
        s += "message: " + m + "\n";
    for (const std::string &h : r.homes)
        s += "home: " + h + "\n";
    for (const std::string &l : r.tree)
        s += l + "\n";
    return s;
}

// A catalog window that has loaded another catalog before: values a load must leave alone
// unless its catalog sets them.
inline void presetValues(FTocCatalog &c) {
    c.Title = "earlier";
    c.Home = "earlier.txt";
    c.EncodingName = "UTF-16";
    c.Encoding = 3;
    c.DefaultEncode = 4;
}

// Loads folder three ways, each catalog first given the values of an earlier load: parsed with
// no cache, parsed while its cache entry is made, and taken from that entry. All three must
// give the same; the last must come from the cache.
inline void expectCacheGivesTheSame(const std::string &folder, const std::string &cacheFolder,
                                    int maxFolderLoads = 1000, size_t maxNodes = 10'000'000) {
    const auto load = [&](bool cached) {
        FTocCatalog c;
        presetValues(c);
        c.Directory = folder;
        c.MaxFolderLoads = maxFolderLoads;
        c.MaxNodes = maxNodes;
        if (cached) c.CacheFolder = cacheFolder;
        return loadAndRecord(c);
    };
    const LoadResult parsed = load(false);
    const LoadResult making = load(true);
    const LoadResult cached = load(true);
    EXPECT_FALSE(making.fromCache);
    EXPECT_TRUE(cached.fromCache) << "no entry was made or taken";
    EXPECT_TRUE(making == parsed) << describe(making) << "---\n" << describe(parsed);
    EXPECT_TRUE(cached == parsed) << describe(cached) << "---\n" << describe(parsed);
}
