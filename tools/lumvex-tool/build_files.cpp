#include "build_files.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

namespace buildtool {

bool readFile(const std::string &nativePath, std::string &out, std::string &error) {
    QFile file(QString::fromStdString(nativePath));
    if (!file.open(QIODevice::ReadOnly)) {
        error = nativePath + ": " + file.errorString().toStdString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = nativePath + ": " + file.errorString().toStdString();
        return false;
    }
    out.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
    return true;
}

bool writeFileAtomic(const std::string &nativePath, std::string_view bytes, std::string &error) {
    QSaveFile file(QString::fromStdString(nativePath));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        !file.commit()) {
        error = nativePath + ": " + file.errorString().toStdString();
        return false;
    }
    return true;
}

} // namespace buildtool
