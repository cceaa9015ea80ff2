/*
 * Converts a fixed table of UTF-8 texts to the code page in one go and hands out copies by index.
 * A once flag guards the conversion: the first caller does it, callers on other threads wait for
 * it, and after that the strings are only read, so lookups need no lock. A lookup starts the fill
 * itself, so no order of calls is required.
 */
#include "uistrings.h"

#include "platform/codepage.h"

#include <array>
#include <mutex>

namespace {

// UTF-8 in the source, converted to the code page once when the table is filled.
constexpr std::array<const char *, UiStringCount> kTexts = {
    "文件(&File)",                 // 0
    "视图(&View)",                 // 1
    "窗口(&Window)",               // 2
    "帮助(&Help)",                 // 3
    "字体",                        // 4
    "背景",                        // 5
    "目录字体",                    // 6
    "目录背景",                    // 7
    "退出",                        // 8
    "关于(&About)",                // 9
    "层叠(&Cascade)",              // 10
    "水平(Tile &Horizontal)",      // 11
    "垂直(Tile &Vertical)",        // 12
    "搜索",                        // 13
    "工具栏",                      // 14
    "搜索栏",                      // 15
    "目录窗",                      // 16
    "搜索窗",                      // 17
    "自动滚动",                    // 18
    "打开",                        // 19
    "打印",                        // 20
    "平滑显示",                    // 21
    "查找",                        // 22
    "查找下一个",                  // 23
    "滚动速度",                    // 24
    "Lumvex",                      // 25
    "目录",                        // 26
    "目录文件",                    // 27
    "目录文件不正确",              // 28
    "无标题",                      // 29
    "太长了",                      // 30
    "宋体",                        // 31
    "设置背景",                    // 32
    "背景设置",                    // 33
    "颜色",                        // 34
    "图片",                        // 35
    "确定",                        // 36
    "取消",                        // 37
    "https://lumvex.example.org/", // 38: the project's page
    "Orvelle",                     // 39
    "计算机:",                     // 40
    "用  户:",                     // 41
    "未知",                        // 42
    "搜索结果",                    // 43
    "正在查找......",              // 44
    "停止查找",                    // 45
    "文件",                        // 46
    "工作区",                      // 47
    "全文检索",                    // 48
    "复制",                        // 49
    "全选",                        // 50
    "查辞典",                      // 51
    "没有找到",                    // 52
    "书签",                        // 53
    "加入书签",                    // 54
    "内容",                        // 55
};

std::array<std::string, UiStringCount> g_table;
std::once_flag g_filled;

} // namespace

void FillUiStrings() {
    // Should a conversion throw, call_once leaves the flag unset and the next caller fills the
    // table again.
    std::call_once(g_filled, [] {
        // kTexts needs a literal for each index: with one missing, the array would end in a null
        // pointer and still compile.
        for (int i = 0; i < UiStringCount; ++i)
            g_table[static_cast<size_t>(i)] = platform::utf8ToAnsi(kTexts[static_cast<size_t>(i)]);
    });
}

std::string UiString(int n) {
    FillUiStrings();
    // Checked before the cast to size_t, which would turn -1 into a huge index; 56 is already one
    // past the last entry.
    if (n < 0 || n >= UiStringCount) return {};
    return g_table[static_cast<size_t>(n)];
}
