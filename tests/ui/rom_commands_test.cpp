// Create ROM and Play ROM in the window: the three messages, the save dialog's proposal, whole
// builds read back by an independent parser, the status text and progress, Play ROM, the
// window held still during a build, and failures in the standard error box.

#include <sys/resource.h>

#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "Application.h"
#include "commands_support.h"
#include "marlquist/rom/RomBuilder.h"
#include "marlquist/tunelist/AddPath.h"
#include "support/GbfsParser.h"

using commands_test::captions;
using commands_test::dropOn;
using commands_test::fileUrls;
using commands_test::ScriptedForm;
using commands_test::ShownMessage;
using commands_test::Snapshot;

Q_DECLARE_METATYPE(QMessageBox::StandardButtons)

namespace {

const QString kPlayerMissing = QString::fromLatin1(marlquist::kPlayerMissingText);
const QString kNoTunes = QString::fromLatin1(marlquist::kNoTunesText);
const QString kIsPlayer = QString::fromLatin1(marlquist::kIsPlayerText);

QByteArray playerImage(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i * 7 + 3);
    }
    return bytes;
}

QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A program folder with a player of `playerSize` bytes and a window that uses it.
struct Setup {
    commands_test::Files files;
    ScriptedForm form;
    QString player;

    explicit Setup(int playerSize = 1000) {
        form.programFolder = files.path("program");
        QDir().mkpath(form.programFolder);
        if (playerSize > 0) {
            player = files.write("program/lutebox.gba", playerImage(playerSize));
        }
        form.showExposed();
    }
    QString defaultOutput() const { return files.path("program/vgm.gba"); }
    void add(const QString& path) {
        marlquist::AddPath(form.tuneList, *form.tunePaths, nullptr,
                           QFile::encodeName(path).toStdString());
    }
    QList<bool> controlsEnabled() const {
        QList<bool> result;
        for (QWidget* w : std::initializer_list<QWidget*>{
                 form.TreeView1, form.Button2, form.btnMoveUp, form.btnMoveDown, form.btnDelete,
                 form.Button1, form.btnReset, form.btnCreateROM, form.btnPlay}) {
            result << w->isEnabled();
        }
        return result;
    }
};

ShownMessage errorMessage(const QString& text, QMessageBox::StandardButtons buttons) {
    return {QString(), text, QMessageBox::Critical, buttons, true};
}

bool sameMessages(const QList<ShownMessage>& a, const QList<ShownMessage>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].title != b[i].title || a[i].text != b[i].text || a[i].icon != b[i].icon ||
            a[i].buttons != b[i].buttons || a[i].modal != b[i].modal) {
            return false;
        }
    }
    return true;
}

// The archive behind the player in the ROM at path; fails the test when it is malformed.
marlquist::testing::GbfsArchive archiveOf(const QString& path, std::size_t playerSize) {
    marlquist::testing::GbfsArchive archive;
    const std::string fault = marlquist::testing::ParseGbfs(
        marlquist::testing::ReadWholeFile(QFile::encodeName(path).toStdString()), playerSize,
        archive);
    if (!fault.empty()) {
        qWarning("%s", fault.c_str());
        archive.entries.clear();
        archive.entryCount = 0xFFFF;
    }
    return archive;
}

// Limits the size of every file the process writes for its lifetime; a write past the limit
// fails with EFBIG rather than raising SIGXFSZ.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

QByteArray dataOf(const marlquist::testing::GbfsEntry& entry) {
    return QByteArray(reinterpret_cast<const char*>(entry.data.data()),
                      static_cast<qsizetype>(entry.data.size()));
}

}  // namespace

class RomCommandsTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void aMissingPlayerStopsAtOnce() {
        Setup s(0);
        s.add(s.files.tune("tune.vgm"));
        s.form.btnCreateROM->click();
        QVERIFY(sameMessages(s.form.messages, {errorMessage(kPlayerMissing, QMessageBox::Ok)}));
        QVERIFY(s.form.proposedSaveNames.isEmpty());
        QCOMPARE(s.form.statusText(), QString());
        QVERIFY(!s.form.btnPlay->isEnabled());
    }

    void aListWithoutTunesOffersTheCollection_data() {
        QTest::addColumn<bool>("onlyEmptyPlaylists");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QList<QUrl>>("opened");
        const QList<QUrl> page = {QUrl("https://vgmrips.net/")};
        QTest::newRow("empty list, No") << false << int(QMessageBox::No) << QList<QUrl>{};
        QTest::newRow("empty list, Yes") << false << int(QMessageBox::Yes) << page;
        QTest::newRow("empty playlists, Yes") << true << int(QMessageBox::Yes) << page;
    }

    void aListWithoutTunesOffersTheCollection() {
        QFETCH(bool, onlyEmptyPlaylists);
        QFETCH(int, answer);
        QFETCH(QList<QUrl>, opened);
        Setup s;
        if (onlyEmptyPlaylists) {
            s.add(s.files.write("empty.m3u", ""));
            s.add(s.files.write("nothing.m3u", "# no tunes here\nmissing.vgm\n"));
        }
        s.form.messageAnswer = answer;
        s.form.btnCreateROM->click();
        QVERIFY(sameMessages(s.form.messages,
                             {errorMessage(kNoTunes, QMessageBox::Yes | QMessageBox::No)}));
        QCOMPARE(s.form.shell.opened, opened);
        QVERIFY(s.form.proposedSaveNames.isEmpty());
    }

    void theSaveDialogProposesVgmGbaEveryTime() {
        Setup s;
        s.add(s.files.tune("tune.vgm"));
        const QString elsewhere = s.files.path("elsewhere.gba");
        s.form.saveAnswer = elsewhere;
        s.form.btnCreateROM->click();
        QVERIFY(QFile::exists(elsewhere));
        s.form.saveAnswer.clear();
        s.form.btnCreateROM->click();
        QCOMPARE(s.form.proposedSaveNames, (QList<QString>{s.defaultOutput(), s.defaultOutput()}));
        // Cancelled: nothing written, and Play ROM now names the proposal.
        QVERIFY(!QFile::exists(s.defaultOutput()));
        QCOMPARE(s.form.saveFileName(), s.defaultOutput());
        QVERIFY(s.form.messages.isEmpty());
        // Which is not there: Play ROM says so and hands nothing to the desktop.
        s.form.btnPlay->click();
        QVERIFY(s.form.shell.opened.isEmpty());
        QCOMPARE(s.form.messages.size(), 1);
        QVERIFY(s.form.messages[0].text.startsWith("There is no ROM at \"" + s.defaultOutput()));
    }

    void anUnwritableProgramFolderProposesTheLastFolderUsedOrHome() {
        Setup s;
        s.add(s.files.tune("tune.vgm"));
        s.form.programFolderWritable = false;
        QDir().mkpath(s.files.path("roms"));
        s.form.saveAnswer = s.files.path("roms/mine.gba");
        s.form.btnCreateROM->click();
        QVERIFY(QFile::exists(s.files.path("roms/mine.gba")));
        s.form.saveAnswer.clear();
        s.form.btnCreateROM->click();
        // Once the user may write beside the program again, vgm.gba is proposed there.
        s.form.programFolderWritable = true;
        s.form.btnCreateROM->click();
        QCOMPARE(s.form.proposedSaveNames,
                 (QList<QString>{QDir(QDir::homePath()).filePath("vgm.gba"),
                                 s.files.path("roms/vgm.gba"), s.defaultOutput()}));

        // The system's own answer: a folder that does not exist, or is a file, takes no files.
        QVERIFY(s.form.systemLetsCreateFilesIn(s.form.programFolder));
        QVERIFY(!s.form.systemLetsCreateFilesIn(s.files.path("no such folder")));
        QVERIFY(!s.form.systemLetsCreateFilesIn(s.files.path("program/lutebox.gba")));
    }

    void choosingThePlayerIsRefused_data() {
        QTest::addColumn<QString>("spelling");  // relative to the program folder
        QTest::newRow("its own path") << "lutebox.gba";
        QTest::newRow("through a dot folder") << "./lutebox.gba";
        QTest::newRow("through a link") << "link.gba";
    }

    void choosingThePlayerIsRefused() {
        QFETCH(QString, spelling);
        Setup s;
        QVERIFY(QFile::link(s.player, s.files.path("program/link.gba")));
        s.add(s.files.tune("tune.vgm"));
        const QByteArray before = contentOf(s.player);
        s.form.saveAnswer = s.form.programFolder + '/' + spelling;
        s.form.btnCreateROM->click();
        QVERIFY(sameMessages(s.form.messages, {errorMessage(kIsPlayer, QMessageBox::Ok)}));
        QCOMPARE(contentOf(s.player), before);
        QCOMPARE(s.form.statusText(), QString());
        QVERIFY(!s.form.btnPlay->isEnabled());
    }

    void aWholeBuildAndPlayRom_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("status");
        QTest::newRow("point") << QLocale::c() << "ROM created: vgm.gba (0.01Mbit)";
        QTest::newRow("comma") << QLocale(QLocale::German, QLocale::Germany)
                               << "ROM created: vgm.gba (0,01Mbit)";
    }

    void aWholeBuildAndPlayRom() {
        QFETCH(QLocale, locale);
        QFETCH(QString, status);
        QLocale::setDefault(locale);
        Setup s;
        const QString first = s.files.tune("first.vgm", 100);
        const QString second = s.files.tune("second.vgm", 40);
        s.add(first);
        s.add(second);
        s.form.saveAnswer = s.defaultOutput();
        s.form.btnCreateROM->click();

        // 1000 bytes of player, 32 of header, 2 x 32 of directory, 100 + 12 and 40 + 8 of data.
        const QByteArray rom = contentOf(s.defaultOutput());
        QCOMPARE(rom.size(), 1256);
        QCOMPARE(rom.left(1000), playerImage(1000));
        const marlquist::testing::GbfsArchive archive = archiveOf(s.defaultOutput(), 1000);
        QCOMPARE(archive.entryCount, 2);
        QCOMPARE(archive.totalLength, 256u);
        QCOMPARE(dataOf(archive.entries[0]), contentOf(first));
        QCOMPARE(dataOf(archive.entries[1]), contentOf(second));

        QCOMPARE(s.form.statusText(), status);
        QCOMPARE(s.form.ProgressBar1->value(), 0);
        QVERIFY(s.form.messages.isEmpty());
        QVERIFY(s.form.btnPlay->isEnabled());
        s.form.btnPlay->click();
        QCOMPARE(s.form.shell.opened, QList<QUrl>{QUrl::fromLocalFile(s.defaultOutput())});

        // Reset leaves Play ROM on, still naming the last build.
        s.form.btnReset->click();
        QVERIFY(s.form.btnPlay->isEnabled());
        s.form.btnPlay->click();
        QCOMPARE(s.form.shell.opened.size(), 2);
        QCOMPARE(s.form.shell.opened.last(), QUrl::fromLocalFile(s.defaultOutput()));
    }

    void progressMovesByNodeIndexAndTheWindowIsHeldStill() {
        Setup s;
        s.files.tune("lists/t1.vgm");
        s.files.tune("lists/t2.vgm");
        s.files.tune("lists/t3.vgm");
        s.add(s.files.write("lists/P.m3u", "t1.vgm\nt2.vgm\nt3.vgm\n"));
        s.add(s.files.tune("t4.vgm"));
        s.add(s.files.tune("t5.vgm"));
        const QString extra = s.files.tune("extra.vgm");
        s.form.saveAnswer = s.defaultOutput();
        s.form.selectNode(s.form.tuneList.root(1));
        const QList<bool> before = s.controlsEnabled();
        QCOMPARE(before, (QList<bool>{true, true, true, true, true, true, true, true, false}));

        commands_test::PumpProbe probe(s.form);
        QList<QList<bool>> controlsDuring;
        bool dropTaken = true;
        bool closedAtOnce = true;
        probe.onPump = [&](int round) {
            controlsDuring << s.controlsEnabled();
            if (round == 2) {
                // Nothing the user does reaches the list while it is being built.
                dropTaken = dropOn(s.form, fileUrls({extra}));
                s.form.WMDropFiles({extra});
                s.form.btnCreateROMClick();
                QTest::keyClick(s.form.TreeView1, Qt::Key_Delete);
                closedAtOnce = s.form.close();
            }
        };
        probe.arm();
        s.form.btnCreateROM->click();
        probe.disarm();

        // Six nodes (P, t1, t2, t3, t4, t5): the bar's range is 0..5 and each tune moves it to
        // its node's index.
        auto at = [](const char* status, int position) {
            return Snapshot{QString::fromLatin1(status), 5, position, true, 6};
        };
        const QList<Snapshot> expected = {
            at("Creating ROM...", 0),
            at("Adding t1...", 1),
            at("Adding t2...", 2),
            at("Adding t3...", 3),
            at("Adding t4...", 4),
            at("Adding t5...", 5),
            at("ROM created: vgm.gba (0.01Mbit)", 0),
        };
        QCOMPARE(probe.seen, expected);
        QCOMPARE(controlsDuring, QList<QList<bool>>(expected.size(), QList<bool>(9, false)));
        QVERIFY(!dropTaken);
        QCOMPARE(s.form.proposedSaveNames.size(), 1);
        QVERIFY(!closedAtOnce);
        QCOMPARE(archiveOf(s.defaultOutput(), 1000).entryCount, 5);

        // The close request waited for the build's end, which every snapshot above saw with
        // all six nodes; then the window closed, emptying the list, with Play ROM on and the
        // other buttons as the enabling rule had left them.
        QVERIFY(!s.form.isVisible());
        QVERIFY(s.form.tunePaths == nullptr);
        QCOMPARE(s.form.tuneList.count(), std::size_t{0});
        QList<bool> after = before;
        after.last() = true;
        QCOMPARE(s.controlsEnabled(), after);
    }

    void createRomDuringADropBuildsTheListAsItStands() {
        Setup s;
        const QStringList tunes = {s.files.tune("a.vgm"), s.files.tune("b.vgm"),
                                   s.files.tune("c.vgm")};
        s.form.saveAnswer = s.defaultOutput();
        commands_test::PumpProbe probe(s.form);
        bool builtInside = false;
        probe.onPump = [&](int round) {
            if (round == 2 && !builtInside) {
                builtInside = true;
                s.form.btnCreateROM->click();
            }
        };
        probe.arm();
        dropOn(s.form, fileUrls(tunes));
        probe.disarm();

        QVERIFY(builtInside);
        QCOMPARE(archiveOf(s.defaultOutput(), 1000).entryCount, 2);
        QCOMPARE(captions(s.form), (QStringList{"a", "b", "c"}));
        QVERIFY(s.form.btnPlay->isEnabled());
        QVERIFY(s.form.btnCreateROM->isEnabled());
        QVERIFY(!s.form.isBusy());
        // The batch ran its closing steps after the build's final status.
        QCOMPARE(s.form.statusText(), QString());
    }

    void failuresShowTheErrorBoxAndNeverSayCreated_data() {
        QTest::addColumn<QString>("output");  // relative to the test folder
        QTest::addColumn<QString>("named");
        // A link to the full device: the output opens, and its writes fail.
        QTest::newRow("full disk") << "full.gba"
                                   << "full.gba";
        QTest::newRow("no such folder") << "missing/rom.gba"
                                        << "missing/rom.gba";
    }

    void failuresShowTheErrorBoxAndNeverSayCreated() {
        QFETCH(QString, output);
        QFETCH(QString, named);
        Setup s;
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), s.files.path("full.gba")));
        s.add(s.files.tune("one.vgm", 5000));
        s.add(s.files.tune("two.vgm", 3000));
        s.form.saveAnswer = s.files.path(output);
        commands_test::PumpProbe probe(s.form);
        probe.arm();
        commands_test::ErrorBoxCatcher errors;
        s.form.btnCreateROM->click();
        probe.disarm();

        QCOMPARE(errors.texts.size(), 1);
        QVERIFY2(errors.texts[0].contains(s.files.path(named)), qPrintable(errors.texts[0]));
        QCOMPARE(errors.titles[0], QStringLiteral("Marlquist by Orsolt"));
        for (const Snapshot& seen : probe.seen) {
            QVERIFY(!seen.status.startsWith("ROM created"));
        }
        QVERIFY(!s.form.statusText().startsWith("ROM created"));
        QVERIFY(!s.form.btnPlay->isEnabled());
        // The window is usable again.
        QVERIFY(s.form.isVisible());
        QVERIFY(!s.form.isBuilding());
        QVERIFY(s.form.btnCreateROM->isEnabled() && s.form.TreeView1->isEnabled());
    }

    void aFailurePartWayLeavesTheStatusBarIdle() {
        Setup s;
        s.add(s.files.tune("one.vgm", 64));
        s.add(s.files.tune("two.vgm", 5000));
        s.form.saveAnswer = s.defaultOutput();
        commands_test::PumpProbe probe(s.form);
        commands_test::ErrorBoxCatcher errors;
        {
            // The 1000 bytes of player, the archive's head and one.vgm fit; two.vgm does not.
            const FileSizeLimit limit(2048);
            probe.arm();
            s.form.btnCreateROM->click();
            probe.disarm();
        }
        QCOMPARE(errors.texts.size(), 1);
        QVERIFY(probe.seen.contains(Snapshot{"Adding two...", 1, 1, true, 2}));
        QCOMPARE(s.form.statusText(), QString());
        QCOMPARE(s.form.ProgressBar1->value(), 0);
    }

    void aOneNodeListLeavesAnEmptyBarNotABusyOne() {
        Setup s;
        s.add(s.files.tune("only.vgm"));
        s.form.saveAnswer = s.defaultOutput();
        s.form.btnCreateROM->click();
        QCOMPARE(s.form.statusText(), QStringLiteral("ROM created: vgm.gba (0.01Mbit)"));
        // Qt draws a range of 0..0 as a busy indicator that never stops.
        QVERIFY(s.form.ProgressBar1->maximum() > s.form.ProgressBar1->minimum());
        QCOMPARE(s.form.ProgressBar1->value(), 0);
    }

    void tunesNotReadWholeAreListedInOneBoxAfterTheBuild() {
        Setup s;
        const QString good = s.files.tune("good.vgm", 64);
        // A gzip header whose method byte is not deflate.
        const QString damaged =
            s.files.write("damaged.vgz", QByteArray::fromHex("1f8b07000000000000030000"));
        const QString gone = s.files.tune("gone.vgm", 32);
        s.add(good);
        s.add(damaged);
        s.add(gone);
        QVERIFY(QFile::remove(gone));
        s.form.saveAnswer = s.defaultOutput();
        commands_test::ErrorBoxCatcher errors;
        s.form.btnCreateROM->click();

        // The ROM is built, and said so, with the two tunes' entries empty.
        QVERIFY(s.form.statusText().startsWith("ROM created: vgm.gba"));
        QVERIFY(s.form.btnPlay->isEnabled());
        QCOMPARE(archiveOf(s.defaultOutput(), 1000).entryCount, 3);
        QVERIFY(errors.texts.isEmpty());
        const QString expected =
            "The ROM was created, but these tunes could not be read whole:\n\n" + damaged +
            ": damaged gzip data: unknown compression method (its entry in the ROM is empty)\n" +
            gone + ": " + QString::fromLocal8Bit(std::strerror(ENOENT)) +
            " (its entry in the ROM is empty)";
        QVERIFY(sameMessages(s.form.messages, {errorMessage(expected, QMessageBox::Ok)}));

        // Many of them: the first twenty, then how many more, in the one box.
        s.form.messages.clear();
        s.form.btnReset->click();
        for (int i = 0; i < 23; ++i) {
            s.add(s.files.tune(QStringLiteral("lost%1.vgm").arg(i, 2, 10, QChar('0'))));
        }
        for (int i = 0; i < 23; ++i) {
            QVERIFY(QFile::remove(
                s.files.path(QStringLiteral("lost%1.vgm").arg(i, 2, 10, QChar('0')))));
        }
        s.form.btnCreateROM->click();
        QCOMPARE(s.form.messages.size(), 1);
        const QStringList lines = s.form.messages[0].text.split('\n');
        QCOMPARE(lines.size(), 2 + 20 + 1);
        QVERIFY(lines[21].startsWith(s.files.path("lost19.vgm") + ": "));
        QCOMPARE(lines.last(), QStringLiteral("... and 3 more."));
    }

    void aRomTooLargeForACartridgeIsRefusedInAnErrorBoxAndTheOldRomStays() {
        Setup s(0);
        QFile player(s.files.path("program/lutebox.gba"));
        QVERIFY(player.open(QIODevice::WriteOnly) && player.resize(32 * 1024 * 1024 - 64));
        player.close();
        const QString tune = s.files.tune("tune.vgm", 64);
        s.add(tune);
        QFile old(s.defaultOutput());
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("the last good ROM") > 0);
        old.close();
        s.form.saveAnswer = s.defaultOutput();
        commands_test::ErrorBoxCatcher errors;
        s.form.btnCreateROM->click();

        const std::uint64_t size = 32 * 1024 * 1024 - 64 + 32 + 32 + 64;
        QVERIFY(sameMessages(
            s.form.messages,
            {errorMessage(QString::fromStdString(marlquist::TooLargeForCartridgeText(
                              size, false, marlquist::kCartridgeBytes, tune.toStdString())),
                          QMessageBox::Ok)}));
        QVERIFY(errors.texts.isEmpty());
        QCOMPARE(s.form.statusText(), QString());
        QVERIFY(!s.form.btnPlay->isEnabled());
        QFile kept(s.defaultOutput());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("the last good ROM"));
    }
};

int main(int argc, char** argv) {
    marlquist::Application app(argc, argv);
    RomCommandsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "rom_commands_test.moc"
