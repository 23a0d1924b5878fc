// Handing ROMs and tunes to the desktop: how the desktop's associations are looked up, the
// MIME types the package installs, and the error box the window shows when a hand-off fails.
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "DesktopAssociations.h"
#include "HandOffMessages.h"
#include "ShellHandOff.h"
#include "commands_support.h"
#include "marlquist/tunelist/AddPath.h"

using commands_test::ScriptedForm;
using marlquist::HandOffResult;
using Status = marlquist::HandOffResult::Status;

Q_DECLARE_METATYPE(Status)
Q_DECLARE_METATYPE(HandOffResult)

namespace {

// One file of a fake XDG tree: its path below the tree's root, and its text.
struct TreeFile {
    QString path;
    QString text;
};

}  // namespace

Q_DECLARE_METATYPE(QList<TreeFile>)

namespace {

// A fake desktop: config/ and data/ below a temporary folder, as XDG_CONFIG_HOME and
// XDG_DATA_HOME, with data2/ as a second, system-wide data folder.
class FakeDesktop {
  public:
    explicit FakeDesktop(const QList<TreeFile>& files, const QStringList& desktops = {}) {
        for (const TreeFile& file : files) {
            const QString path = root_.filePath(file.path);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile out(path);
            if (!out.open(QIODevice::WriteOnly) || out.write(file.text.toUtf8()) < 0) {
                qFatal("cannot write %s", qPrintable(path));
            }
        }
        dirs.configDirs = {root_.filePath("config")};
        dirs.dataDirs = {root_.filePath("data"), root_.filePath("data2")};
        dirs.desktops = desktops;
    }
    marlquist::XdgDirs dirs;

  private:
    QTemporaryDir root_;
};

QString entry(const QString& mimeTypes, const QString& extra = {}) {
    return "[Desktop Entry]\nType=Application\nName=X\nExec=x %f\nMimeType=" + mimeTypes + "\n" +
           extra;
}

const QString kGba = QStringLiteral("application/x-gba-rom");

QByteArray gzipHeader() {
    return QByteArray::fromHex("1f8b0800000000000003") + QByteArray(16, '\x01');
}

}  // namespace

class HandOffTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt reads the MIME database from $XDG_DATA_DIRS the first time it is used: before that,
    // point it at one made from shared-mime-info's own types and ours, as the package installs
    // it.
    void initTestCase() {
        QVERIFY(mimeHome_.isValid());
        const QString packages = mimeHome_.filePath("mime/packages");
        QVERIFY(QDir().mkpath(packages));
        QVERIFY(QFile::copy("/usr/share/mime/packages/freedesktop.org.xml",
                            packages + "/freedesktop.org.xml"));
        QVERIFY(QFile::copy(MARLQUIST_SOURCE_DIR "/packaging/marlquist-vgm.xml",
                            packages + "/marlquist-vgm.xml"));
        QCOMPARE(QProcess::execute("update-mime-database", {mimeHome_.filePath("mime")}), 0);
        qputenv("XDG_DATA_DIRS", QFile::encodeName(mimeHome_.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(mimeHome_.filePath("none")));
    }

    // ---- The MIME types ----

    void mimeTypes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("type");
        const QByteArray plain = QByteArray("Vgm ") + QByteArray(60, '\0');
        QTest::newRow("plain .vgm") << "a.vgm" << plain << "audio/x-vgm";
        QTest::newRow(".VGZ in capitals, gzip inside") << "B.VGZ" << gzipHeader() << "audio/x-vgm";
        QTest::newRow(".vgz that is not compressed") << "c.vgz" << plain << "audio/x-vgm";
        QTest::newRow("no extension, VGM magic") << "tune" << plain << "audio/x-vgm";
        // gzip alone says nothing about what is inside: the .vgz name decides.
        QTest::newRow("no extension, gzip") << "packed" << gzipHeader() << "application/gzip";
        // Another type's name wins over the magic: the types don't clash.
        QTest::newRow(".txt starting with Vgm") << "notes.txt" << plain << "text/plain";
        QTest::newRow(".gba") << "game.gba" << QByteArray(192, '\0') << kGba;
    }
    void mimeTypes() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, type);
        commands_test::Files files;
        const QString path = files.write(name, content);
        QCOMPARE(QMimeDatabase().mimeTypeForFile(path).name(), type);
    }

    // ---- The desktop's associations ----

    void defaultApplication_data() {
        QTest::addColumn<QList<TreeFile>>("tree");
        QTest::addColumn<QStringList>("desktops");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QString>("expected");
        const QStringList gba{kGba};
        QTest::newRow("nothing installed") << QList<TreeFile>{} << QStringList{} << gba << "";
        QTest::newRow("an entry that claims the type")
            << QList<TreeFile>{{"data2/applications/mgba.desktop", entry(kGba + ";")},
                               {"data2/applications/other.desktop", entry("text/plain;")}}
            << QStringList{} << gba << "mgba.desktop";
        QTest::newRow("an entry in a subfolder gets a dashed id")
            << QList<TreeFile>{{"data2/applications/emu/mgba.desktop", entry(kGba)}}
            << QStringList{} << gba << "emu-mgba.desktop";
        QTest::newRow("the user's default wins over a claim")
            << QList<TreeFile>{{"data2/applications/a.desktop", entry(kGba)},
                               {"data2/applications/b.desktop", entry("text/plain")},
                               {"config/mimeapps.list",
                                "[Default Applications]\n" + kGba + "=b.desktop;\n"}}
            << QStringList{} << gba << "b.desktop";
        QTest::newRow("a default that is not installed falls back to a claim")
            << QList<TreeFile>{{"data2/applications/a.desktop", entry(kGba)},
                               {"config/mimeapps.list",
                                "[Default Applications]\n" + kGba + "=gone.desktop\n"}}
            << QStringList{} << gba << "a.desktop";
        QTest::newRow("a removed association is not used")
            << QList<TreeFile>{{"data2/applications/a.desktop", entry(kGba)},
                               {"config/mimeapps.list",
                                "[Removed Associations]\n" + kGba + "=a.desktop;\n"}}
            << QStringList{} << gba << "";
        QTest::newRow("an added association counts")
            << QList<TreeFile>{{"data2/applications/a.desktop", entry("text/plain")},
                               {"data/applications/mimeapps.list",
                                "[Added Associations]\n" + kGba + "=a.desktop;\n"}}
            << QStringList{} << gba << "a.desktop";
        QTest::newRow("the desktop's own list comes first")
            << QList<TreeFile>{{"data2/applications/a.desktop", entry(kGba)},
                               {"data2/applications/b.desktop", entry(kGba)},
                               {"config/mimeapps.list",
                                "[Default Applications]\n" + kGba + "=a.desktop\n"},
                               {"config/kde-mimeapps.list",
                                "[Default Applications]\n" + kGba + "=b.desktop\n"}}
            << QStringList{"kde"} << gba << "b.desktop";
        QTest::newRow("a hidden user entry shadows the system's")
            << QList<TreeFile>{{"data2/applications/a.desktop", entry(kGba)},
                               {"data/applications/a.desktop", entry(kGba, "Hidden=true\n")}}
            << QStringList{} << gba << "";
        QTest::newRow("a program for a parent type")
            << QList<TreeFile>{{"data2/applications/z.desktop", entry("application/zip")}}
            << QStringList{} << QStringList{"application/x-x", "application/zip"} << "z.desktop";
        QTest::newRow("another type's program does not count")
            << QList<TreeFile>{{"data2/applications/a.desktop", entry("audio/x-vgm2;audio/x")}}
            << QStringList{} << QStringList{"audio/x-vgm"} << "";
    }
    void defaultApplication() {
        QFETCH(QList<TreeFile>, tree);
        QFETCH(QStringList, desktops);
        QFETCH(QStringList, types);
        QFETCH(QString, expected);
        const FakeDesktop desktop(tree, desktops);
        QCOMPARE(marlquist::DefaultApplicationFor(types, desktop.dirs), expected);
    }

    // With no program for the type, the desktop's hand-off reports it and starts nothing.
    void desktopHandOffWithoutAProgram_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::newRow("ROM") << "vgm.gba" << kGba;
        QTest::newRow("tune") << "song.vgz"
                              << "audio/x-vgm";
    }
    void desktopHandOffWithoutAProgram() {
        QFETCH(QString, name);
        QFETCH(QString, type);
        commands_test::Files files;
        const QString path = files.write(name, gzipHeader());
        // Only a program for any bytes, which doesn't count as one for ROMs or tunes.
        FakeDesktop desktop(
            {{"data2/applications/hex.desktop", entry("application/octet-stream")}});
        marlquist::ShellHandOff shell(desktop.dirs);
        const HandOffResult result = shell.open(QUrl::fromLocalFile(path));
        QCOMPARE(result.status, Status::NoProgram);
        QCOMPARE(result.mimeType, type);
    }

    // ---- The window's error box ----

    void failedHandOffIsExplained_data() {
        QTest::addColumn<bool>("rom");
        QTest::addColumn<HandOffResult>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("there");  // the file exists when it is handed over
        QTest::newRow("ROM opened")
            << true << HandOffResult{Status::Opened, kGba, {}} << "" << true;
        QTest::newRow("tune opened")
            << false << HandOffResult{Status::Opened, "audio/x-vgm", {}} << "" << true;
        // Not handed over at all, whatever the desktop would answer.
        QTest::newRow("ROM not there")
            << true << HandOffResult{Status::Opened, kGba, {}}
            << "There is no ROM at \"%1\": the last Create ROM was cancelled or failed, or the "
               "file was removed since. Create ROM builds it."
            << false;
        QTest::newRow("tune not there")
            << false << HandOffResult{Status::Opened, kGba, {}}
            << "The tune \"%1\" is not there any more: it was moved or deleted after it was "
               "added."
            << false;
        QTest::newRow("no program for ROMs")
            << true << HandOffResult{Status::NoProgram, kGba, {}}
            << "No program is set to open Game Boy Advance ROMs (application/x-gba-rom). Install "
               "mGBA:\nsudo apt install mgba-qt"
            << true;
        QTest::newRow("no program for tunes")
            << false << HandOffResult{Status::NoProgram, "audio/x-vgm", {}}
            << "No program is set to open VGM tunes (audio/x-vgm). Install Audacious, which "
               "plays them:\nsudo apt install audacious\nthen choose it for VGM tunes with Open "
               "With in the file manager."
            << true;
        QTest::newRow("launcher missing for a ROM")
            << true << HandOffResult{Status::NotStarted, kGba, {}}
            << "The desktop could not start a program for Game Boy Advance ROMs "
               "(application/x-gba-rom). Handing files to the desktop needs xdg-open:\nsudo apt "
               "install xdg-utils"
            << true;
        QTest::newRow("launcher missing for a tune")
            << false << HandOffResult{Status::NotStarted, "audio/x-vgm", {}}
            << "The desktop could not start a program for VGM tunes (audio/x-vgm). Handing "
               "files to the desktop needs xdg-open:\nsudo apt install xdg-utils"
            << true;
    }
    void failedHandOffIsExplained() {
        QFETCH(bool, rom);
        QFETCH(HandOffResult, answer);
        QFETCH(QString, message);
        QFETCH(bool, there);
        commands_test::Files files;
        const QString tune = files.tune("song.vgm");
        const QString romPath = files.path("built.gba");
        if (rom && there) {
            files.write("built.gba", "ROM");
        }
        ScriptedForm form;
        form.shell.answer = answer;
        form.showExposed();
        marlquist::AddPath(form.tuneList, *form.tunePaths, nullptr,
                           QFile::encodeName(tune).toStdString());

        if (rom) {
            form.setSaveFileName(romPath);
            form.btnPlayClick();
        } else {
            if (!there) {
                QVERIFY(QFile::remove(tune));
            }
            form.selectNode(form.tuneList.root(0));
            form.TreeView1DblClick();
        }
        if (there) {
            QCOMPARE(form.shell.opened, QList<QUrl>{QUrl::fromLocalFile(rom ? romPath : tune)});
        } else {
            QVERIFY(form.shell.opened.isEmpty());
            message = message.arg(rom ? romPath : tune);
        }
        if (message.isEmpty()) {
            QVERIFY(form.messages.isEmpty());
            return;
        }
        QCOMPARE(form.messages.size(), 1);
        QCOMPARE(form.messages[0].text, message);
        QCOMPARE(form.messages[0].icon, QMessageBox::Critical);
        QCOMPARE(form.messages[0].title, QString());
        QCOMPARE(form.messages[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(form.messages[0].modal);
    }

  private:
    QTemporaryDir mimeHome_;
};

QTEST_MAIN(HandOffTest)
#include "hand_off_test.moc"
