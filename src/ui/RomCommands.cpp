// Create ROM and Play ROM: the checks and messages around the ROM builder, and its progress
// shown in the window's status bar.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <stdexcept>
#include <string>

#include "CommandHold.h"
#include "HandOffMessages.h"
#include "ShellHandOff.h"
#include "Unit1.h"
#include "marlquist/rom/RomBuilder.h"

namespace {

std::string bytesOf(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The build's reports, shown by the window's own services.
class WindowBuildProgress : public marlquist::BuildProgress {
  public:
    explicit WindowBuildProgress(TForm1& form) : form_(form) {}
    void setStatusText(const std::string& text) override {
        form_.setStatusText(QString::fromUtf8(text));
    }
    void setProgressMax(int max) override { form_.setProgressMax(max); }
    void setProgressPosition(int position) override { form_.setProgressPosition(position); }
    void pumpMessages() override { form_.pumpMessages(); }

  private:
    TForm1& form_;
};

constexpr char kUnreadTunesHeading[] =
    "The ROM was created, but these tunes could not be read whole:\n";
// More lines than this would make a box taller than the screen.
constexpr std::size_t kUnreadTunesShown = 20;

// A failed build, shown in the standard error box by the handler's guard.
class BuildFailed : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace

int TForm1::runMessageBox(QMessageBox& box) {
    return box.exec();
}

QString TForm1::executableFolder() const {
    return QCoreApplication::applicationDirPath();
}

void TForm1::btnCreateROMClick() {
    // One build at a time, and none over a list a build is reading.
    if (building_) {
        return;
    }
    // The checks' message boxes have no title of their own; for an empty title Qt has the
    // window manager show the application's name, as the platform's default title.
    auto ask = [this](QMessageBox::Icon icon, const char* text,
                      QMessageBox::StandardButtons buttons) {
        QMessageBox box(icon, QString(), QString::fromUtf8(text), buttons, this);
        box.setWindowModality(Qt::ApplicationModal);
        return runMessageBox(box);
    };

    const std::string folder = bytesOf(executableFolder());
    const std::string playerPath = marlquist::PlayerPathFor(folder);
    if (!marlquist::PlayerExists(playerPath)) {
        ask(QMessageBox::Critical, marlquist::kPlayerMissingText, QMessageBox::Ok);
        return;
    }
    if (marlquist::CountTunes(tuneList) == 0) {
        if (ask(QMessageBox::Critical, marlquist::kNoTunesText,
                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
            marlquist::shellOrDesktop(shellHandOff)
                .open(QUrl(QString::fromLatin1(marlquist::kTuneCollectionUrl)));
        }
        return;
    }

    // Every build proposes vgm.gba afresh, whatever was chosen last time.
    setSaveFileName(QDir(proposedOutputFolder())
                        .filePath(QString::fromLatin1(marlquist::kDefaultOutputFileName)));
    if (!showSaveDialog()) {
        return;
    }
    const std::string outputPath = bytesOf(saveFileName());
    if (marlquist::IsPlayerImage(outputPath, playerPath)) {
        ask(QMessageBox::Critical, marlquist::kIsPlayerText, QMessageBox::Ok);
        return;
    }

    marlquist::BuildSettings settings;
    settings.decimalSeparator = QLocale().decimalPoint().toStdString();
    marlquist::BuildResult result;
    {
        const CommandHold hold(*this, CommandHold::Kind::Build);
        WindowBuildProgress progress(*this);
        result = marlquist::BuildRom(tuneList, playerPath, outputPath, progress, settings);
    }
    if (!result.ok) {
        // Nothing is being created any more.
        showIdle();
        // A ROM past the cartridge is the user's to mend (remove tunes), like the checks above.
        if (result.tooLargeForCartridge) {
            ask(QMessageBox::Critical, result.error.c_str(), QMessageBox::Ok);
            return;
        }
        throw BuildFailed(result.error);
    }
    btnPlay->setEnabled(true);
    // One box for all of them, after the build: a box per tune would stop the build as often.
    if (!result.unreadTunes.empty()) {
        const auto& unread = result.unreadTunes;
        std::string text = kUnreadTunesHeading;
        for (std::size_t i = 0; i < unread.size() && i < kUnreadTunesShown; ++i) {
            text += "\n" + marlquist::UnreadTuneText(unread[i]);
        }
        if (unread.size() > kUnreadTunesShown) {
            text += "\n... and " + std::to_string(unread.size() - kUnreadTunesShown) + " more.";
        }
        ask(QMessageBox::Critical, text.c_str(), QMessageBox::Ok);
    }
}

void TForm1::btnPlayClick() {
    handOffFile(QUrl::fromLocalFile(saveFileName()), marlquist::HandedFile::Rom);
}
