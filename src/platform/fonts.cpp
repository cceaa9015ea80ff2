#include "fonts.h"

#include <QFont>
#include <QStringList>

namespace platform {

void installFontSubstitutions() {
    // Song/Ming first for the reading faces, a sans face for the interface ones; the later names
    // are fallbacks for machines that lack the first.
    const QStringList song = {"AR PL UMing CN", "AR PL UMing TW", "WenQuanYi Micro Hei"};
    const QStringList sans = {"WenQuanYi Micro Hei", "DejaVu Sans", "AR PL UMing CN"};
    const QStringList latin = {"Liberation Sans", "DejaVu Sans", "WenQuanYi Micro Hei"};
    for (const char *name :
         {"宋体", "新宋体", "SimSun", "NSimSun", "仿宋", "FangSong", "楷体", "KaiTi"})
        QFont::insertSubstitutions(QString::fromUtf8(name), song);
    for (const char *name : {"黑体", "SimHei", "微软雅黑", "Microsoft YaHei", "MS Sans Serif",
                             "Tahoma", "MS Shell Dlg", "MS Shell Dlg 2"})
        QFont::insertSubstitutions(QString::fromUtf8(name), sans);
    for (const char *name : {"Arial", "Times New Roman", "Courier New"})
        QFont::insertSubstitutions(QString::fromUtf8(name), latin);
}

} // namespace platform
