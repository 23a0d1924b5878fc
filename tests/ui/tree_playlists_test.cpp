// Save list as playlists, from the tree's context menu: the arrangement comes back when its root
// playlist is added again, and what a save cannot keep, or a save that fails, is said.
#include <QAction>
#include <QDir>
#include <QPushButton>
#include <QTest>

#include "commands_support.h"

using commands_test::ScriptedForm;

namespace {

// The list in node order, a node a line: two spaces per level, "P " or "T ", the caption, and
// a tune's path.
QString treeText(const TForm1& form) {
    QString text;
    for (std::size_t i = 0; i < form.tuneList.count(); ++i) {
        const marlquist::Node* node = form.tuneList.nodeAt(i);
        text += QString(2 * node->level(), ' ');
        text += (node->isTune() ? "T " : "P ") + QString::fromStdString(node->caption());
        if (node->isTune()) {
            text += " = " + QString::fromStdString(*node->data());
        }
        text += '\n';
    }
    return text;
}

}  // namespace

class TreePlaylistsTest : public QObject {
    Q_OBJECT

  private slots:
    void theTreesContextMenuOffersTheSaveAndACancelWritesNothing() {
        ScriptedForm form;
        QCOMPARE(form.TreeView1->contextMenuPolicy(), Qt::ActionsContextMenu);
        QVERIFY(form.TreeView1->actions().contains(form.actSavePlaylists));
        QCOMPARE(form.actSavePlaylists->text(), QStringLiteral("Save list as &playlists..."));

        form.actSavePlaylists->trigger();
        QCOMPARE(form.proposedPlaylistNames,
                 QList<QString>{QDir(QDir::homePath()).filePath("Tunes.m3u")});
        QCOMPARE(form.statusText(), QString());
        QVERIFY(form.messages.isEmpty());
    }

    void anArrangementSavedComesBackWhenItsRootPlaylistIsAdded() {
        commands_test::Files files;
        for (const char* name : {"music/b.vgm", "music/a.vgm", "music/c.vgz", "music/album/x.vgm",
                                 "music/album/y.vgm", "music/gone.vgm"}) {
            files.tune(name);
        }
        files.write("music/album/Album.m3u", "y.vgm\nx.vgm\n");
        ScriptedForm form;
        form.showExposed();
        commands_test::dropOn(form, commands_test::fileUrls({files.path("music")}));
        // Arranged by hand: sorted, one moved up, one deleted.
        form.Button1->click();
        form.selectNode(commands_test::rootNamed(form, "c"));
        form.btnMoveUp->click();
        form.selectNode(commands_test::rootNamed(form, "gone"));
        form.btnDelete->click();
        const QString arranged = treeText(form);
        QCOMPARE(commands_test::captions(form), (QStringList{"a", "Album", "c", "b"}));

        QDir().mkpath(files.path("keep"));
        const QString root = files.path("keep/Mine.m3u");
        form.playlistAnswer = root;
        form.actSavePlaylists->trigger();
        QCOMPARE(form.statusText(), QStringLiteral("Playlists saved: Mine.m3u (2 files)"));
        QVERIFY(form.messages.isEmpty());

        form.btnReset->click();
        form.openAnswer = {root};
        form.Button2->click();
        QCOMPARE(
            treeText(form), "P Mine\n" + [&] {
                QString text;
                for (const QString& line : arranged.split('\n', Qt::SkipEmptyParts)) {
                    text += "  " + line + '\n';
                }
                return text;
            }());

        // The next save proposes the name chosen last.
        form.playlistAnswer.clear();
        form.actSavePlaylists->trigger();
        QCOMPARE(form.proposedPlaylistNames.last(), root);
    }

    void whatASaveCannotKeepIsSaidAndAFailedSaveShowsTheErrorBox() {
        commands_test::Files files;
        ScriptedForm form;
        form.showExposed();
        const QString odd = files.tune("odd\\name.vgm");
        const QString plain = files.tune("plain.vgm");
        commands_test::dropOn(form, commands_test::fileUrls({odd, plain}));

        const QString root = files.path("Mine.m3u");
        form.playlistAnswer = root;
        form.actSavePlaylists->trigger();
        QCOMPARE(form.statusText(), QStringLiteral("Playlists saved: Mine.m3u (1 file)"));
        QCOMPARE(form.messages.size(), 1);
        QCOMPARE(form.messages[0].icon, QMessageBox::Warning);
        QCOMPARE(form.messages[0].text,
                 "The playlists were saved, but adding them will not give the list back "
                 "exactly:\n\n\"" +
                     odd +
                     "\" is left out: a playlist line cannot hold a line break or a backslash.");

        // Something of the user's in the folder the nested playlists go to: nothing is saved.
        files.write(".Mine.m3u.playlists/mine.txt", "mine");
        form.setStatusText(QString());
        commands_test::ErrorBoxCatcher errors;
        form.actSavePlaylists->trigger();
        QCOMPARE(errors.texts.size(), 1);
        QVERIFY2(errors.texts[0].contains("mine.txt"), qPrintable(errors.texts[0]));
        QCOMPARE(form.statusText(), QString());
        QCOMPARE(form.messages.size(), 1);
    }
};

QTEST_MAIN(TreePlaylistsTest)
#include "tree_playlists_test.moc"
