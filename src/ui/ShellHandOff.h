#pragma once

#include <QUrl>
#include <string>

namespace marlquist {

// The public collection of VGM tunes offered to a user whose list is empty.
inline constexpr char kTuneCollectionUrl[] = "https://vgmrips.net/";

// Hands a file or a web page to the program the desktop associates with it. Always a URL given
// to the desktop's own launcher, never a command line, so a path is never read by a shell.
// Tests put a recorder in its place.
class ShellHandOff {
  public:
    virtual ~ShellHandOff() = default;
    // Asks the desktop to open url; like the system's own hand-off, the result is not examined.
    virtual void open(const QUrl& url);

    // The desktop's launcher, for as long as the program runs.
    static ShellHandOff& desktop();
};

// replacement when a test has set one, otherwise the desktop's launcher.
ShellHandOff& shellOrDesktop(ShellHandOff* replacement);

// The file URL of a path held as bytes (a tune's registered path, the chosen output name).
QUrl localFileUrl(const std::string& path);

}  // namespace marlquist
