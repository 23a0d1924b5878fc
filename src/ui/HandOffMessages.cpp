#include "HandOffMessages.h"

namespace marlquist {

QString HandOffFailureText(HandedFile file, const HandOffResult& result) {
    const bool rom = file == HandedFile::Rom;
    const QString kind =
        rom ? QStringLiteral("Game Boy Advance ROMs") : QStringLiteral("VGM tunes");
    switch (result.status) {
        case HandOffResult::Status::Opened:
            return {};
        case HandOffResult::Status::NoProgram:
            if (rom) {
                return QStringLiteral(
                           "No program is set to open %1 (%2). Install mGBA:\n"
                           "sudo apt install mgba-qt")
                    .arg(kind, result.mimeType);
            }
            // Debian's Audacious plays VGM through its console plugin but does not claim the
            // type, so the user has to choose it once.
            return QStringLiteral(
                       "No program is set to open %1 (%2). Install Audacious, which "
                       "plays them:\nsudo apt install audacious\nthen choose it for "
                       "VGM tunes with Open With in the file manager.")
                .arg(kind, result.mimeType);
        case HandOffResult::Status::NotThere:
            // Play ROM names the save dialog's last choice, which a cancelled or failed build
            // leaves without a file.
            if (rom) {
                return QStringLiteral(
                           "There is no ROM at \"%1\": the last Create ROM was cancelled or "
                           "failed, or the file was removed since. Create ROM builds it.")
                    .arg(result.path);
            }
            return QStringLiteral(
                       "The tune \"%1\" is not there any more: it was moved or deleted "
                       "after it was added.")
                .arg(result.path);
        case HandOffResult::Status::NotStarted:
            return QStringLiteral(
                       "The desktop could not start a program for %1 (%2). Handing "
                       "files to the desktop needs xdg-open:\nsudo apt install "
                       "xdg-utils")
                .arg(kind, result.mimeType);
    }
    return {};
}

}  // namespace marlquist
