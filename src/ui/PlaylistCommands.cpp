// Save list as playlists, from the tree's context menu: keeps an arrangement beyond Reset and
// the end of the program, as playlists that give the same tree back when added.
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <stdexcept>
#include <string>

#include "Unit1.h"
#include "marlquist/tunelist/PlaylistSaver.h"

namespace {

// A save that wrote nothing, shown in the standard error box by the handler's guard.
class PlaylistsNotSaved : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

constexpr char kNotesHeading[] =
    "The playlists were saved, but adding them will not give the list back exactly:\n";
// More lines than this would make a box taller than the screen.
constexpr std::size_t kNotesShown = 20;

}  // namespace

void TForm1::SavePlaylistsClick() {
    // A build reads the list meanwhile and holds the tree, and with it its menu, still.
    if (building_ || !showPlaylistDialog()) {
        return;
    }
    // The dialog asked before replacing the root playlist the user chose; the saver replaces
    // nothing else it did not write itself.
    const marlquist::PlaylistSaveResult result =
        marlquist::SavePlaylists(tuneList, QFile::encodeName(playlistFileName()).toStdString());
    if (!result.saved) {
        throw PlaylistsNotSaved(result.error);
    }
    setStatusText(QStringLiteral("Playlists saved: %1 (%2 %3)")
                      .arg(QFileInfo(playlistFileName()).fileName())
                      .arg(result.files)
                      .arg(result.files == 1 ? QStringLiteral("file") : QStringLiteral("files")));
    if (result.notes.empty()) {
        return;
    }
    std::string text = kNotesHeading;
    for (std::size_t i = 0; i < result.notes.size() && i < kNotesShown; ++i) {
        text += "\n" + result.notes[i];
    }
    if (result.notes.size() > kNotesShown) {
        text += "\n... and " + std::to_string(result.notes.size() - kNotesShown) + " more.";
    }
    QMessageBox box(QMessageBox::Warning, QString(), QString::fromUtf8(text), QMessageBox::Ok,
                    this);
    box.setWindowModality(Qt::ApplicationModal);
    runMessageBox(box);
}
