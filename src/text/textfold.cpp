/*
 * Builds a lookup from a character to its other written forms and uses it to split a search text
 * into characters with those forms attached. The first call that needs the table runs FoldTable's
 * constructor, which reads the dictionaries, collects direct links in near and widens them into
 * m_forms. FoldChars then walks the text and asks FoldCounterparts about each character that
 * decodes; with no dictionary read, the answers are empty.
 */
#include "textfold.h"

#include "platform/codepage.h"

#include <Lexicon.hpp>
#include <MarisaDict.hpp>

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace {

// Simplified to traditional, traditional to simplified, and the regional variants both ways:
// collections write 為 where the converter's standard form is 爲.
constexpr const char *kDictionaries[] = {
    "STCharacters.ocd2",  "TSCharacters.ocd2", "TWVariants.ocd2",
    "TWVariantsRev.ocd2", "HKVariants.ocd2",   "HKVariantsRev.ocd2",
};

// The one code point of a UTF-8 text that holds exactly one, else 0.
char32_t singleCodePoint(const std::string &s) {
    if (s.empty()) return 0;
    const auto b = static_cast<unsigned char>(s[0]);
    size_t n = 1;
    char32_t cp = b;
    if (b >= 0xF0) {
        n = 4;
        cp = b & 0x07;
    } else if (b >= 0xE0) {
        n = 3;
        cp = b & 0x0F;
    } else if (b >= 0xC0) {
        n = 2;
        cp = b & 0x1F;
    }
    // A length other than the one the first byte announces means several characters or a cut one,
    // and gives 0. For 发, bytes E5 8F 91, the first byte leaves 5, and the loop makes 0x14F and
    // then 0x53D1.
    if (s.size() != n) return 0;
    for (size_t i = 1; i < n; ++i)
        cp = cp << 6 | (static_cast<unsigned char>(s[i]) & 0x3F);
    return cp;
}

class FoldTable {
public:
    FoldTable() {
        std::unordered_map<char32_t, std::u32string> near;
        const auto link = [&near](char32_t a, char32_t b) {
            // A key or value that is not one character arrives as 0 and is dropped here. Storing
            // both directions is what keeps the relation symmetric.
            if (a == b || !a || !b) return;
            near[a].push_back(b);
            near[b].push_back(a);
        };
        for (const char *name : kDictionaries) {
            const std::string path = std::string(LUMVEX_OPENCC_DATA "/") + name;
            std::FILE *f = std::fopen(path.c_str(), "rb");
            if (!f) continue;
            try {
                const opencc::MarisaDictPtr dict = opencc::MarisaDict::NewFromFile(f);
                const opencc::LexiconPtr lexicon = dict->GetLexicon();
                for (size_t i = 0; i < lexicon->Length(); ++i) {
                    const opencc::DictEntry *e = lexicon->At(i);
                    const char32_t key = singleCodePoint(e->Key());
                    for (const std::string &v : e->Values())
                        link(key, singleCodePoint(v));
                }
                m_available = true;
            } catch (...) {
                // A damaged dictionary folds nothing; the others still count.
            }
            std::fclose(f);
        }
        for (auto &[cp, direct] : near) {
            std::u32string forms = direct;
            // Reads the direct links in near, not the widened sets, so the reach stays at two
            // steps whatever order the map is walked in.
            for (const char32_t d : direct) {
                const auto it = near.find(d);
                if (it != near.end()) forms += it->second;
            }
            std::sort(forms.begin(), forms.end());
            forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
            // Links run both ways, so the second step leads back to cp itself.
            forms.erase(std::remove(forms.begin(), forms.end(), cp), forms.end());
            m_forms.emplace(cp, std::move(forms));
        }
    }

    const std::u32string &counterparts(char32_t cp) const {
        const auto it = m_forms.find(cp);
        return it == m_forms.end() ? m_none : it->second;
    }
    bool available() const { return m_available; }

private:
    std::unordered_map<char32_t, std::u32string> m_forms;
    // Gives counterparts something to return by reference for a character without other forms.
    std::u32string m_none;
    bool m_available = false;
};

const FoldTable &table() {
    // Read on first use, by whichever thread folds first; immutable afterwards.
    static const FoldTable t;
    return t;
}

} // namespace

const std::u32string &FoldCounterparts(char32_t cp) {
    return table().counterparts(cp);
}

bool FoldAvailable() {
    return table().available();
}

std::vector<FFoldChar> FoldChars(std::string_view ansi) {
    std::vector<FFoldChar> out;
    size_t i = 0;
    while (i < ansi.size()) {
        FFoldChar c;
        size_t len = 1;
        const auto b = static_cast<unsigned char>(ansi[i]);
        // A bracket that opens no reference gives 0 and is left to the branches below.
        if (b == '[' && (c.Code = platform::referenceAt(ansi, i, len))) {
        } else if (!platform::isLeadByte(b)) {
            c.Code = b;
        } else if (i + 1 < ansi.size()) {
            c.Code = platform::unicodeOfPair(b, static_cast<unsigned char>(ansi[i + 1]));
            len = 2;
        } else {
            c.Code = 0xFFFD;
        }
        c.Ansi = std::string(ansi.substr(i, len));
        // A pair that decodes to nothing is only itself.
        if (c.Code != 0xFFFD) c.Others = FoldCounterparts(c.Code);
        out.push_back(std::move(c));
        i += len;
    }
    return out;
}
