// What the tree tells about each tune before a build: the tool tip with chips, lengths and
// tag texts, greyed captions for tunes the player cannot play, and the info read lazily and
// kept per node.
#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QPalette>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include "TuneTreeView.h"
#include "list_support.h"
#include "marlquist/tunelist/Operations.h"
#include "support/GzipFixtures.h"
#include "support/TestFiles.h"
#include "support/VgmFixtures.h"

using marlquist::Node;
using marlquist::testing::MakeVgm;
using marlquist::testing::VgmFixture;

namespace {

constexpr std::uint32_t kSnClock = 3579545;

std::vector<std::uint8_t> SnTune() {
    return MakeVgm(VgmFixture()
                       .set(0x0C, kSnClock)
                       .withLength(44100 * 95, 44100 * 60)
                       .withTag({u"Green Hill", u"グリーンヒル", u"Sonic", u"", u"Master System",
                                 u"", u"Masato Nakamura", u""}));
}

std::vector<std::uint8_t> GenesisTune() {
    return MakeVgm(VgmFixture()
                       .set(0x0C, kSnClock)
                       .set(0x2C, 7670453)
                       .set(0x6C, 12500000)
                       .withLength(441000, 0));
}

}  // namespace

class TuneInfoViewTest : public QObject {
    Q_OBJECT

    struct Fixture : list_support::ModelUnderTest {
        QTemporaryDir dir;
        std::string path(const std::string& name) const {
            return dir.filePath(QString::fromStdString(name)).toStdString();
        }
        Node* file(const std::string& caption, const std::string& name,
                   const std::vector<std::uint8_t>& bytes) {
            marlquist::testing::WriteFile(path(name), bytes);
            return list_support::appendTune(list, paths, nullptr, caption, path(name));
        }
        QVariant data(const Node* node, int role) const {
            return model.data(model.indexFor(node), role);
        }
    };

    static QColor Grey() {
        return QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
    }

  private slots:
    void theToolTipTellsWhatATuneIsAndGreyMarksWhatThePlayerCannotPlay() {
        Fixture f;
        Node* sms = f.file("sms", "sms.vgm", SnTune());
        Node* genesis =
            f.file("genesis", "genesis.vgz", marlquist::testing::GzipMember(GenesisTune()));
        Node* text = f.file("text", "text.vgm", {'h', 'i'});
        Node* gone = list_support::appendTune(f.list, f.paths, nullptr, "gone", f.path("gone.vgm"));

        QCOMPARE(f.data(sms, Qt::ToolTipRole).toString(),
                 QStringLiteral("Chips: SN76489\nLength: 1:35+1:00 (one pass + its loop)\n"
                                "Title: Green Hill / グリーンヒル\nGame: Sonic\n"
                                "System: Master System\nAuthor: Masato Nakamura"));
        QVERIFY(!f.data(sms, Qt::ForegroundRole).isValid());

        QCOMPARE(f.data(genesis, Qt::ToolTipRole).toString(),
                 QStringLiteral(
                     "Chips: SN76489, YM2612, RF5C164\nLength: 0:10 (one pass, no loop)\nNot playable: needs RF5C164"));
        QCOMPARE(f.data(genesis, Qt::ForegroundRole).value<QBrush>().color(), Grey());

        QCOMPARE(f.data(text, Qt::ToolTipRole).toString(),
                 QStringLiteral("Not playable: not a VGM file"));
        QCOMPARE(f.data(text, Qt::ForegroundRole).value<QBrush>().color(), Grey());

        // A file that cannot be read is greyed like any other tune the player cannot play.
        QVERIFY(f.data(gone, Qt::ToolTipRole)
                    .toString()
                    .startsWith(QStringLiteral("Not playable: cannot be read: ")));
        QCOMPARE(f.data(gone, Qt::ForegroundRole).value<QBrush>().color(), Grey());
        // Pictures and captions stay as they were.
        QCOMPARE(f.data(genesis, Qt::DisplayRole).toString(), QStringLiteral("genesis"));
        QCOMPARE(f.data(genesis, Qt::DecorationRole).value<QIcon>().cacheKey(),
                 f.data(sms, Qt::DecorationRole).value<QIcon>().cacheKey());
    }

    void aTuneIsReadWhenFirstShownKeptWhileItsNodeLivesAndReadAgainForANewNode() {
        Fixture f;
        // The model tester reads the first row whenever rows change; the rows watched here
        // come after it.
        list_support::appendTune(f.list, f.paths, nullptr, "first", f.path("first.vgm"));
        Node* tune = f.file("tune", "tune.vgm", SnTune());
        // Nothing is read when the node is added: what the file holds when first shown counts.
        marlquist::testing::WriteFile(f.path("tune.vgm"), GenesisTune());
        QCOMPARE(f.data(tune, Qt::ForegroundRole).value<QBrush>().color(), Grey());
        // Kept for the node, header and, once asked, tag alike.
        marlquist::testing::WriteFile(f.path("tune.vgm"), SnTune());
        QVERIFY(f.data(tune, Qt::ForegroundRole).isValid());
        QVERIFY(f.data(tune, Qt::ToolTipRole).toString().contains(QStringLiteral("YM2612")));
        // A node added after the old one went is read afresh, whatever address it gets.
        marlquist::DeleteNode(f.list, f.paths, tune);
        Node* again =
            list_support::appendTune(f.list, f.paths, nullptr, "tune", f.path("tune.vgm"));
        QVERIFY(!f.data(again, Qt::ForegroundRole).isValid());
        QVERIFY(f.data(again, Qt::ToolTipRole).toString().contains(QStringLiteral("Green Hill")));
        // Playlists remove their tunes with them, and a clear removes all.
        Node* playlist = f.list.appendPlaylist(nullptr, "album");
        Node* inner =
            list_support::appendTune(f.list, f.paths, playlist, "inner", f.path("inner.vgm"));
        marlquist::testing::WriteFile(f.path("inner.vgm"), GenesisTune());
        QVERIFY(f.data(inner, Qt::ForegroundRole).isValid());
        marlquist::DeleteNode(f.list, f.paths, playlist);
        marlquist::testing::WriteFile(f.path("inner.vgm"), SnTune());
        Node* innerAgain =
            list_support::appendTune(f.list, f.paths, nullptr, "inner", f.path("inner.vgm"));
        QVERIFY(!f.data(innerAgain, Qt::ForegroundRole).isValid());
    }

    void aTuneGoneSinceItsRowWasShownTurnsGreyOnceItsToolTipFindsOut() {
        Fixture f;
        list_support::appendTune(f.list, f.paths, nullptr, "first", f.path("first.vgm"));
        Node* gone = f.file("gone", "gone.vgm", SnTune());
        Node* spoilt = f.file("spoilt", "spoilt.vgm", SnTune());
        Node* removed = f.file("removed", "removed.vgm", SnTune());
        for (const Node* node : {gone, spoilt, removed}) {
            QVERIFY(!f.data(node, Qt::ForegroundRole).isValid());
        }
        QFile::remove(QString::fromStdString(f.path("gone.vgm")));
        marlquist::testing::WriteFile(f.path("spoilt.vgm"), {'h', 'i'});
        QFile::remove(QString::fromStdString(f.path("removed.vgm")));
        QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);

        // The header read when the row was first shown still tells chips and lengths.
        QVERIFY(
            f.data(gone, Qt::ToolTipRole)
                .toString()
                .startsWith(QStringLiteral(
                    "Chips: SN76489\nLength: 1:35+1:00 (one pass + its loop)\nNot playable: cannot be read: ")));
        QCOMPARE(f.data(gone, Qt::ForegroundRole).value<QBrush>().color(), Grey());
        QVERIFY(f.data(spoilt, Qt::ToolTipRole)
                    .toString()
                    .endsWith(QStringLiteral("Not playable: not a VGM file")));
        QCOMPARE(f.data(spoilt, Qt::ForegroundRole).value<QBrush>().color(), Grey());
        // A node that leaves the list before the views hear of its change is not named.
        f.data(removed, Qt::ToolTipRole);
        marlquist::DeleteNode(f.list, f.paths, removed);

        // The views repaint the two rows.
        QTRY_COMPARE(changed.size(), 2);
        QCOMPARE(changed[0][0].toModelIndex(), f.model.indexFor(gone));
        QCOMPARE(changed[1][0].toModelIndex(), f.model.indexFor(spoilt));
        QVERIFY(changed[0][2].value<QList<int>>().contains(Qt::ForegroundRole));
        QTest::qWait(20);
        QCOMPARE(changed.size(), 2);
    }

    void theViewShowsTheCutCaptionAndTheTuneInfoTogether() {
        Fixture f;
        const std::string longCaption =
            "A chiptune whose caption runs on far beyond the width of the tree control";
        f.file("short", "short.vgm", SnTune());
        f.file(longCaption, "long.vgm", GenesisTune());
        list_support::appendTune(f.list, f.paths, nullptr, "elsewhere", f.path("elsewhere.vgm"));
        marlquist::TuneTreeView tree;
        tree.setModel(&f.model);
        tree.resize(160, 200);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        const auto tipAt = [&](int row) {
            const QRect r = tree.visualRect(f.model.index(row, 0));
            QHelpEvent help(QEvent::ToolTip, r.center(), tree.viewport()->mapToGlobal(r.center()));
            QApplication::sendEvent(tree.viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        const QString shortTip = tipAt(0);
        QVERIFY2(shortTip.startsWith(QStringLiteral("Chips: SN76489\n")), qPrintable(shortTip));
        QCOMPARE(tipAt(1), QString::fromStdString(longCaption) +
                               QStringLiteral("\n\nChips: SN76489, YM2612, RF5C164\nLength: 0:10 (one pass, no loop)\n"
                                              "Not playable: needs RF5C164"));
        QVERIFY(tipAt(2).startsWith(QStringLiteral("Not playable: cannot be read")));
        QToolTip::hideText();
    }
};

QTEST_MAIN(TuneInfoViewTest)
#include "tune_info_view_test.moc"
