#include "ShellHandOff.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QFile>

namespace marlquist {

void ShellHandOff::open(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

ShellHandOff& ShellHandOff::desktop() {
    static ShellHandOff launcher;
    return launcher;
}

ShellHandOff& shellOrDesktop(ShellHandOff* replacement) {
    return replacement != nullptr ? *replacement : ShellHandOff::desktop();
}

QUrl localFileUrl(const std::string& path) {
    return QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path)));
}

}  // namespace marlquist
