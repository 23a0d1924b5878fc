#pragma once

#include <QString>
#include <QUrl>
#include <optional>
#include <string>
#include <utility>

#include "DesktopAssociations.h"

namespace marlquist {

// The public collection of VGM tunes offered to a user whose list is empty.
inline constexpr char kTuneCollectionUrl[] = "https://vgmrips.net/";

// How a hand-off went, and the file's MIME type as the desktop sees it ("" for a web page).
struct HandOffResult {
    enum class Status {
        Opened,      // the desktop's launcher took the file
        NoProgram,   // no program is set to open files of this type
        NotStarted,  // the desktop's launcher could not be started
        NotThere,    // the file does not exist: nothing was handed over
    };
    Status status = Status::Opened;
    QString mimeType;
    // The file's path, for a file that is not there.
    QString path;
};

// Hands a file or a web page to the program the desktop associates with it. Always a URL given
// to the desktop's own launcher, never a command line, so a path is never read by a shell.
// Tests put a recorder in its place.
class ShellHandOff {
  public:
    // Looks up the desktop's associations where $XDG_* say, at each hand-off.
    ShellHandOff() = default;
    // Looks them up in dirs instead.
    explicit ShellHandOff(XdgDirs dirs) : dirs_(std::move(dirs)) {}
    virtual ~ShellHandOff() = default;

    // Asks the desktop to open url. A local file goes only when a program is set for its type:
    // otherwise the launcher may report success and do nothing, or open something unrelated.
    virtual HandOffResult open(const QUrl& url);

    // The desktop's launcher, for as long as the program runs.
    static ShellHandOff& desktop();

  private:
    std::optional<XdgDirs> dirs_;
};

// replacement when a test has set one, otherwise the desktop's launcher.
ShellHandOff& shellOrDesktop(ShellHandOff* replacement);

// The file URL of a path held as bytes (a tune's registered path, the chosen output name).
QUrl localFileUrl(const std::string& path);

}  // namespace marlquist
