#include "TuneToolTip.h"

#include <QStringList>
#include <cmath>

namespace marlquist {

namespace {

// "m:ss", rounded to the nearest second.
QString Duration(double seconds) {
    const auto whole = static_cast<long long>(std::llround(seconds));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString BothLanguages(const std::string& english, const std::string& japanese) {
    const QString en = QString::fromStdString(english);
    const QString ja = QString::fromStdString(japanese);
    if (en.isEmpty() || ja.isEmpty() || en == ja) {
        return en.isEmpty() ? ja : en;
    }
    return en + QStringLiteral(" / ") + ja;
}

void AddLine(QStringList& lines, const char* label, const QString& value) {
    if (!value.isEmpty()) {
        lines << QString::fromLatin1(label) + QStringLiteral(": ") + value;
    }
}

}  // namespace

QString TuneToolTipText(const TuneInfo& info) {
    QStringList lines;
    if (info.headerRead) {
        AddLine(lines, "Chips", QString::fromStdString(info.chips));
        // One pass and its loop, in the notation the player's rows use ("1:35+1:04"), each
        // named: the player plays the loop more times and fades, which is longer again.
        QString length = Duration(info.seconds());
        if (info.loopSamples != 0) {
            length += QLatin1Char('+') + Duration(info.loopSeconds()) +
                      QStringLiteral(" (one pass + its loop)");
        } else {
            length += QStringLiteral(" (one pass, no loop)");
        }
        AddLine(lines, "Length", length);
    }
    const Gd3Tags& tags = info.tags;
    AddLine(lines, "Title", BothLanguages(tags.title, tags.titleJapanese));
    AddLine(lines, "Game", BothLanguages(tags.game, tags.gameJapanese));
    AddLine(lines, "System", BothLanguages(tags.system, tags.systemJapanese));
    AddLine(lines, "Author", BothLanguages(tags.author, tags.authorJapanese));
    AddLine(lines, "Not playable", QString::fromStdString(info.problem));
    AddLine(lines, "Note", QString::fromStdString(info.note));
    return lines.join(QLatin1Char('\n'));
}

}  // namespace marlquist
