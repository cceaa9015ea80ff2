/*
 * Builds repeatable CP936 filler: a fixed seed drives the paragraph, sentence and clause lengths
 * and the picks from a table of two-byte characters, so equal sizes give equal text.
 */
#include "gentext.h"

#include "platform/codepage.h"

#include <cstdint>
#include <vector>

namespace tvbench {

namespace {

// Common characters of the scriptures, so the generated text exercises as many distinct advances
// as real text does.
const char *const kCharacters =
    "如是我闻一时佛在舍卫国祇树给孤独园与大比丘众千二百五十人俱皆阿罗汉诸漏已尽无复烦恼逮得己利"
    "尽诸有结心得自在尔时世尊食时著衣持钵入城乞食于其中次第已还至本处饭食讫收衣洗足敷座而坐"
    "长老须菩提即从座起偏袒右肩右膝著地合掌恭敬白言希有如来善护念菩萨付嘱云何应住降伏其心"
    "善男子善女人发阿耨多罗三藐三菩提心者当生清净不应色声香味触法生心应无所住而生其心般若波"
    "罗蜜多观自在行深照见五蕴空度一切苦厄舍利子异即受想识亦复相灭垢增减是故眼耳鼻舌身意界"
    "乃至老死集道智以故依涅槃三世诸得咒能除真实虚说日月星辰山河大地草木众生光明";

std::vector<std::string> characterTable() {
    std::vector<std::string> out;
    const std::string all = platform::utf8ToAnsi(kCharacters);
    // Stepping by two needs every listed character to be a two-byte one; a single ASCII character
    // would misalign all pairs after it. Repeated characters stay in, and are drawn more often.
    for (size_t i = 0; i + 1 < all.size(); i += 2)
        out.push_back(all.substr(i, 2));
    return out;
}

} // namespace

std::string generateChinese(size_t bytes) {
    const std::vector<std::string> chars = characterTable();
    const std::string comma = platform::utf8ToAnsi("，"), stop = platform::utf8ToAnsi("。");
    std::string out;
    // The longest paragraph is 8 * 4 * (12 * 2 + 2) + 2 = 834 bytes, so the overshoot fits without
    // reallocating.
    out.reserve(bytes + 1024);
    uint32_t seed = 12345;
    // Yields 0 to 32767 from the upper bits, since the low bits of such a generator repeat
    // quickly.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    while (out.size() < bytes) {
        const int sentences = 1 + static_cast<int>(next() % 8);
        for (int s = 0; s < sentences; ++s) {
            const int clauses = 1 + static_cast<int>(next() % 4);
            for (int c = 0; c < clauses; ++c) {
                const int n = 3 + static_cast<int>(next() % 10);
                for (int k = 0; k < n; ++k)
                    out += chars[next() % chars.size()];
                out += c + 1 < clauses ? comma : stop;
            }
        }
        out += "\r\n";
    }
    // End on a whole line.
    const size_t cut = out.rfind("\r\n", bytes);
    // The result may exceed the request by up to two bytes, or by more when the first paragraph
    // alone is longer, as it is then kept whole.
    if (cut != std::string::npos && cut > 0) out.resize(cut + 2);
    return out;
}

} // namespace tvbench
