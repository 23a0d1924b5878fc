#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "marlquist/tunelist/TuneList.h"

namespace marlquist {

// The player program every ROM starts with, looked for in the executable's folder, then in
// kInstalledPlayerFolder (see PlayerPathFor).
inline constexpr char kPlayerFileName[] = "lutebox.gba";
// Where an install keeps the player, relative to the programs' folder: bin/ and share/ side by
// side under one prefix (/usr/bin and /usr/share/marlquist in the Debian package).
inline constexpr char kInstalledPlayerFolder[] = "../share/marlquist";
// The output name the save dialog proposes, in the executable's folder.
inline constexpr char kDefaultOutputFileName[] = "vgm.gba";

// The front ends' messages for the checks that come before a build.
inline constexpr char kPlayerMissingText[] =
    "lutebox.gba was not found in the program's directory, ROM creation aborted.";
inline constexpr char kNoTunesText[] =
    "There are no files in the list! Do you want to download some from Zephyrine?";
inline constexpr char kIsPlayerText[] =
    "lutebox.gba is the player, if you save over that you'll break everything!";
// The command line's refusal of a list without tunes, which has no download question to ask.
inline constexpr char kEmptyListText[] = "There are no tunes in the list, ROM creation aborted.";

// What the archive's fields can hold: a 16-bit entry count and 32-bit lengths and offsets.
inline constexpr std::uint32_t kMaxTunes = 65535;
inline constexpr std::uint64_t kMaxArchiveBytes = 0xFFFFFFFFu;
// The most a GBA addresses of a cartridge: a larger ROM is refused, since the tunes past it
// could never play.
inline constexpr std::uint64_t kCartridgeBytes = 32u * 1024 * 1024;
// Every tune's data passes through one buffer of this size.
inline constexpr std::size_t kCopyBufferSize = 1048576;

// How a build tells the front end (window or command line) what it is doing. All calls come
// from the thread that called BuildRom.
class BuildProgress {
  public:
    virtual ~BuildProgress() = default;
    virtual void setStatusText(const std::string& text) = 0;
    virtual void setProgressMax(int max) = 0;
    virtual void setProgressPosition(int position) = 0;
    // Lets the front end handle pending events (the window repaints its status bar). The
    // front end must keep the list unchanged and start no second build meanwhile.
    virtual void pumpMessages() = 0;
};

// A tune whose entry in a built ROM is short or empty because its file could not be read whole.
struct UnreadTune {
    std::string path;
    // "<path>: <reason>": gone, unreadable, a read error, damaged or cut gzip data.
    std::string reason;
    // The bytes its entry holds: those delivered before the failure.
    std::uint64_t bytesKept = 0;
};

// The result of one build.
struct BuildResult {
    bool ok = false;
    // On failure: the reason, naming the file ("<path>: <reason>"), or a refusal message.
    std::string error;
    // The output's size in bytes, player image included (0 when nothing was built).
    std::uint64_t romSize = 0;
    // True when the build was refused because the ROM would pass settings.maxRomBytes; error
    // then names the size, the limit and the first tune that does not fit. The user must act
    // on it (remove tunes), so the window shows it in the builder's own error box.
    bool tooLargeForCartridge = false;
    // Every tune of a built ROM that could not be read whole, in node order. The ROM is built
    // all the same, but the front end names each of these to the user.
    std::vector<UnreadTune> unreadTunes;
};

// What a front end passes to a build besides the list and the paths.
struct BuildSettings {
    // The user's decimal separator for the final status text.
    std::string decimalSeparator = ".";
    // Limits the build refuses to pass; tests lower them to reach the refusals with small
    // files.
    std::uint32_t maxTunes = kMaxTunes;
    std::uint64_t maxArchiveBytes = kMaxArchiveBytes;
    std::uint64_t maxRomBytes = kCartridgeBytes;
    // A boot logo (see ReadBootLogo) to put into the copy of the player's header, with the
    // complement fixed; empty: the player image is copied unchanged.
    std::vector<std::uint8_t> bootLogo;
};

// folder + "/" + kPlayerFileName (no doubled separator when folder ends with one).
std::string PlayerPathIn(const std::string& folder);

// The player a front end uses when the user names none, found from the executable's folder:
// lutebox.gba beside the executable when it is there (the build tree, a copy carried around
// with its player), else the one in kInstalledPlayerFolder when that exists. When neither
// exists, the path beside the executable, which PlayerExists then refuses.
std::string PlayerPathFor(const std::string& executableFolder);

// True when a file (not a folder) exists at playerPath. A front end tests this first and shows
// kPlayerMissingText when it is false.
bool PlayerExists(const std::string& playerPath);

// Number of tune nodes anywhere in the list. A front end tests this second and shows
// kNoTunesText when it is 0.
std::uint32_t CountTunes(const TuneList& list);

// True when outputPath leads to the same file as playerPath (same device and inode, through
// any spelling, symbolic or hard link). Letter case counts as the file system counts it. When
// either file does not exist, the cleaned-up absolute spellings are compared. A front end
// tests this after choosing the output and shows kIsPlayerText when it is true.
bool IsPlayerImage(const std::string& outputPath, const std::string& playerPath);

// Writes the player image followed by a GBFS archive of every tune of list, in node order, to
// outputPath (created or replaced), reporting through progress:
//   status "Creating ROM...", progress max = node count - 1, pump;
//   per existing tune at node index i: status "Adding <caption>...", position i, pump;
//   at the end: status RomCreatedText(outputPath, size, settings.decimalSeparator),
//   position 0, pump.
// A tune that is gone gets an empty entry; a tune whose data fails part-way keeps the bytes
// delivered before the failure; both are listed in unreadTunes. Before anything is written it
// refuses (ok false, error set): no tunes, an output that is the player image or one of the
// list's tune files, more than settings.maxTunes tunes, or plain tune files that alone pass
// settings.maxArchiveBytes, or that with the player pass settings.maxRomBytes. An archive that
// passes either limit as the tunes are inflated ends the build with an error at that tune. A
// ROM too large for the cartridge sets tooLargeForCartridge, and its error gives the ROM's
// whole size, measured by reading the rest of the tunes without writing them. A failure to
// create, write, position or close the output, or to read the player image, ends the build
// with ok false; the final status is never set then, and a regular output file is left as it
// was (see FileOutput). Everything the build opened or allocated is released before it
// returns. The list must not change while it runs (see pumpMessages).
// When the player image has a GBA header (0x96 at 0xB2), its copy is titled after the output
// file (see RomTitleFor) and the header's complement is set to match.
BuildResult BuildRom(const TuneList& list, const std::string& playerPath,
                     const std::string& outputPath, BuildProgress& progress,
                     const BuildSettings& settings = {});

// "ROM created: <file name> (<megabits>Mbit)": the output's name without folder and its size
// in megabits (bytes / 131072) rounded to two decimals, written with decimalSeparator (the
// user's: QLocale in the window, localeconv() in the command line).
std::string RomCreatedText(const std::string& outputPath, std::uint64_t romSize,
                           const std::string& decimalSeparator);

// The refusal of a ROM of romBytes (or more, when atLeast) that passes limit bytes;
// firstTuneOver is the path of the first tune that does not fit, or empty when the player and
// the directory alone pass the limit.
std::string TooLargeForCartridgeText(std::uint64_t romBytes, bool atLeast, std::uint64_t limit,
                                     const std::string& firstTuneOver);

// One line naming a tune that could not be read whole: its reason and what its entry holds.
std::string UnreadTuneText(const UnreadTune& tune);

}  // namespace marlquist
