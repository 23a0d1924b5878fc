// The main window: where every control stands at the designed size and after resizing, the
// status bar's layout rule, the tab order, the state at start and the settings of the tree,
// the dialogs and the fonts; the thin commands over the tune list; the error box.

#include <QFileDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <stdexcept>

#include "Application.h"
#include "ErrorBox.h"
#include "TuneTreeModel.h"
#include "TuneTreeView.h"
#include "Unit1.h"
#include "list_support.h"

using marlquist::Node;

namespace {

QWidget* control(TForm1& form, const QString& name) {
    const std::pair<const char*, QWidget*> controls[] = {
        {"TreeView1", form.TreeView1},       {"Button2", form.Button2},
        {"btnMoveUp", form.btnMoveUp},       {"btnMoveDown", form.btnMoveDown},
        {"btnDelete", form.btnDelete},       {"Button1", form.Button1},
        {"btnReset", form.btnReset},         {"btnCreateROM", form.btnCreateROM},
        {"btnPlay", form.btnPlay},           {"StatusBar1", form.StatusBar1},
        {"ProgressBar1", form.ProgressBar1},
    };
    for (const auto& [n, w] : controls) {
        if (name == QLatin1String(n)) {
            return w;
        }
    }
    return nullptr;
}

// Every control's rectangle (the progress bar's within the status bar) and panel 0's width for
// a client area of `client`, from the designed places and the anchors.
struct Expected {
    QSize client;
    QList<std::pair<QString, QRect>> rects;
    int panelWidth;
};

Expected expectedAt(int dw, int dh) {
    const int upperX = 376 + dw;
    return {QSize(467 + dw, 351 + dh),
            {
                {"TreeView1", QRect(2, 2, 367 + dw, 324 + dh)},
                {"Button2", QRect(upperX, 8, 89, 25)},
                {"btnMoveUp", QRect(upperX, 96, 89, 25)},
                {"btnMoveDown", QRect(upperX, 128, 89, 25)},
                {"btnDelete", QRect(upperX, 160, 89, 25)},
                {"Button1", QRect(upperX, 208 + dh, 89, 25)},
                {"btnReset", QRect(upperX, 240 + dh, 89, 25)},
                {"btnCreateROM", QRect(upperX, 272 + dh, 89, 25)},
                {"btnPlay", QRect(upperX, 304 + dh, 89, 25)},
                {"StatusBar1", QRect(0, 332 + dh, 467 + dw, 19)},
                {"ProgressBar1", QRect(351 + dw, 2, 100, 17)},
            },
            347 + dw};
}

// The width of panel 0, the status bar's one label.
int statusPanelWidth(const TForm1& form) {
    const auto* panel = form.StatusBar1->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    return panel != nullptr ? panel->width() : -1;
}

}  // namespace

Q_DECLARE_METATYPE(Expected)

class WindowTest : public QObject {
    Q_OBJECT

    // A window shown offscreen, as the program shows it.
    struct Shown {
        TForm1 form;
        Shown() {
            form.show();
            if (!QTest::qWaitForWindowExposed(&form)) {
                qFatal("window not exposed");
            }
        }
        Node* tune(Node* parent, const std::string& caption) {
            return list_support::appendTune(form.tuneList, *form.tunePaths, parent, caption,
                                            "/music/" + caption + ".vgm");
        }
        QStringList rootCaptions() const {
            QStringList result;
            for (std::size_t i = 0; i < form.tuneList.rootCount(); ++i) {
                result << QString::fromStdString(form.tuneList.root(i)->caption());
            }
            return result;
        }
        // What the three buttons of the enabling rule show: up, down, delete.
        QList<bool> ruleButtons() const {
            return {form.btnMoveUp->isEnabled(), form.btnMoveDown->isEnabled(),
                    form.btnDelete->isEnabled()};
        }
    };

  private slots:
    void geometryFollowsTheAnchors_data() {
        QTest::addColumn<Expected>("expected");
        QTest::newRow("designed size") << expectedAt(0, 0);
        QTest::newRow("wider") << expectedAt(150, 0);
        QTest::newRow("taller") << expectedAt(0, 120);
        QTest::newRow("wider and taller") << expectedAt(33, 77);
        QTest::newRow("narrower") << expectedAt(-120, 0);
        // The least size: Sort root 7 pixels below Delete, the tree 150 pixels wide.
        QTest::newRow("shortest") << expectedAt(0, -16);
        QTest::newRow("narrowest") << expectedAt(-217, 0);
    }

    void geometryFollowsTheAnchors() {
        QFETCH(Expected, expected);
        Shown shown;
        TForm1& form = shown.form;
        form.resize(expected.client);
        QTRY_COMPARE(form.size(), expected.client);
        for (const auto& [name, rect] : expected.rects) {
            QWidget* w = control(form, name);
            QVERIFY2(w != nullptr, qPrintable(name));
            QCOMPARE(w->geometry(), rect);
        }
        QCOMPARE(form.ProgressBar1->parentWidget(), form.StatusBar1);
        QCOMPARE(statusPanelWidth(form), expected.panelWidth);
    }

    void atTheLeastSizeNoControlCoversAnother() {
        Shown shown;
        TForm1& form = shown.form;
        // Smaller than designed, but not as short as 467 x 290, where Sort root lay over
        // Delete.
        QVERIFY(form.minimumWidth() < 467);
        QVERIFY(form.minimumHeight() < 351 && form.minimumHeight() > 290);
        form.resize(40, 30);
        QTRY_COMPARE(form.size(), form.minimumSize());

        QList<QWidget*> controls;
        for (QWidget* w : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w->isVisible() && !w->isWindow()) {
                controls << w;
            }
        }
        QCOMPARE(controls.size(), 10);  // the tree, eight buttons, the status bar
        for (int i = 0; i < controls.size(); ++i) {
            const QRect a = controls[i]->geometry();
            QVERIFY2(form.rect().contains(a), qPrintable(controls[i]->objectName()));
            QVERIFY(!a.isEmpty());
            for (int j = i + 1; j < controls.size(); ++j) {
                QVERIFY2(!a.intersects(controls[j]->geometry()),
                         qPrintable(QStringLiteral("%1 and %2")
                                        .arg(controls[i]->metaObject()->className(),
                                             controls[j]->metaObject()->className()) +
                                    QStringLiteral(" at y %1, %2")
                                        .arg(a.y())
                                        .arg(controls[j]->geometry().y())));
            }
        }
        // Within the status bar, the status text keeps clear of the progress bar.
        const auto* panel =
            form.StatusBar1->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(panel->width() > 0);
        QVERIFY(!panel->geometry().intersects(form.ProgressBar1->geometry()));
        QVERIFY(form.StatusBar1->rect().contains(form.ProgressBar1->geometry()));
    }

    void layoutRuleFollowsTheStatusBarAlone() {
        // The rule runs on the status bar's own resize, whoever resizes it.
        Shown shown;
        TForm1& form = shown.form;
        form.StatusBar1->resize(300, 19);
        QCOMPARE(form.ProgressBar1->geometry(), QRect(300 - 100 - 16, 2, 100, 17));
        QCOMPARE(statusPanelWidth(form), 300 - 100 - 16 - 4);
    }

    void tabOrder_data() {
        QTest::addColumn<bool>("playEnabled");
        QTest::addColumn<QStringList>("visits");
        const QStringList all{"btnMoveUp",    "btnMoveDown", "btnDelete", "Button1",  "btnReset",
                              "btnCreateROM", "btnPlay",     "Button2",   "TreeView1"};
        QStringList withoutPlay = all;
        withoutPlay.removeAll("btnPlay");
        QTest::newRow("Play ROM disabled, as at start") << false << withoutPlay;
        QTest::newRow("Play ROM enabled") << true << all;
    }

    void tabOrder() {
        QFETCH(bool, playEnabled);
        QFETCH(QStringList, visits);
        Shown shown;
        TForm1& form = shown.form;
        form.btnPlay->setEnabled(playEnabled);
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.TreeView1->setFocus(Qt::OtherFocusReason);
        QCOMPARE(QApplication::focusWidget(), form.TreeView1);
        for (const QString& name : visits) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), control(form, name));
        }
        // The status bar and the progress bar never take the focus.
        QCOMPARE(form.StatusBar1->focusPolicy(), Qt::NoFocus);
        QCOMPARE(form.ProgressBar1->focusPolicy(), Qt::NoFocus);
    }

    void stateAtStart() {
        Shown shown;
        TForm1& form = shown.form;
        QCOMPARE(form.size(), TForm1::kDesignedClientSize);
        QCOMPARE(form.windowTitle(), QStringLiteral("Marlquist by Orsolt"));
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Marlquist by Orsolt"));
        QVERIFY(!form.windowIcon().isNull());
        QVERIFY(form.acceptDrops());
        QVERIFY(form.tunePaths != nullptr);
        QCOMPARE(form.tunePaths->size(), std::size_t{0});
        QCOMPARE(form.treeModel()->rowCount(), 0);
        QCOMPARE(form.statusText(), QString());
        QCOMPARE(form.ProgressBar1->minimum(), 0);
        QCOMPARE(form.ProgressBar1->maximum(), 100);
        QCOMPARE(form.ProgressBar1->value(), 0);
        QVERIFY(!form.btnPlay->isEnabled());
        for (QPushButton* b : {form.Button2, form.btnMoveUp, form.btnMoveDown, form.btnDelete,
                               form.Button1, form.btnReset, form.btnCreateROM}) {
            QVERIFY2(b->isEnabled(), qPrintable(b->text()));
        }
    }

    void captionsAndHints_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::newRow("Button2") << "Button2"
                                 << "&Add files..."
                                 << "Or drag and drop";
        QTest::newRow("btnMoveUp") << "btnMoveUp"
                                   << "Move &up"
                                   << "Ctrl+Up";
        QTest::newRow("btnMoveDown") << "btnMoveDown"
                                     << "Move &down"
                                     << "Ctrl+Down";
        QTest::newRow("btnDelete") << "btnDelete"
                                   << "&Delete"
                                   << "Delete";
        QTest::newRow("Button1") << "Button1"
                                 << "&Sort root"
                                 << "Alt+S";
        QTest::newRow("btnReset") << "btnReset"
                                  << "&Reset"
                                  << "Alt+R";
        QTest::newRow("btnCreateROM") << "btnCreateROM"
                                      << "&Create ROM"
                                      << "Alt+C";
        QTest::newRow("btnPlay") << "btnPlay"
                                 << "&Play ROM"
                                 << "Alt+P";
    }

    void captionsAndHints() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        Shown shown;
        auto* b = qobject_cast<QPushButton*>(control(shown.form, name));
        QVERIFY(b != nullptr);
        QCOMPARE(b->text(), caption);
        QCOMPARE(b->toolTip(), hint);
    }

    void treeSettings() {
        Shown shown;
        marlquist::TuneTreeView* tree = shown.form.TreeView1;
        QCOMPARE(tree->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(tree->indentation(), 19);
        QVERIFY(tree->uniformRowHeights());
        QVERIFY(tree->rootIsDecorated());
        QVERIFY(tree->itemsExpandable());
        QVERIFY(tree->isHeaderHidden());
        QCOMPARE(tree->iconSize(), QSize(16, 16));
        QCOMPARE(tree->model(), shown.form.treeModel());
    }

    void aCaptionTooLongForTheTreeShowsInFullAsAToolTip() {
        Shown shown;
        const std::string longCaption =
            "A chiptune whose caption runs on far beyond the width of the tree control";
        shown.tune(nullptr, "short");
        shown.tune(nullptr, longCaption);
        marlquist::TuneTreeView* tree = shown.form.TreeView1;
        const auto tipAt = [&](int row) {
            const QRect r = tree->visualRect(shown.form.treeModel()->index(row, 0));
            QHelpEvent help(QEvent::ToolTip, r.center(), tree->viewport()->mapToGlobal(r.center()));
            QApplication::sendEvent(tree->viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        // The tunes' files do not exist, which the tool tip says after the cut caption.
        const QString gone = QStringLiteral("Not playable: cannot be read: ");
        QVERIFY(tipAt(0).startsWith(gone));
        QVERIFY(tipAt(1).startsWith(QString::fromStdString(longCaption) + "\n\n" + gone));
        QToolTip::hideText();
    }

    void fonts() {
        Shown shown;
        TForm1& form = shown.form;
        // Verdana at 11 pixels is asked for; font matching may substitute the family.
        QCOMPARE(form.TreeView1->font().family(), QStringLiteral("Verdana"));
        QCOMPARE(form.TreeView1->font().pixelSize(), 11);
        QCOMPARE(form.btnDelete->font().pixelSize(), 11);
        // The status bar keeps the desktop's font.
        QCOMPARE(form.StatusBar1->font(), QApplication::font(form.StatusBar1));
    }

    void dialogs() {
        Shown shown;
        TForm1& form = shown.form;
        QFileDialog* open = form.OpenDialog1;
        QCOMPARE(open->nameFilters(),
                 (QStringList{"Playlists (*.m3u)", "VGM files (*.vgm *.vgz)",
                              "All supported files (*.m3u *.vgm *.vgz)", "All files (*)"}));
        QCOMPARE(open->selectedNameFilter(), QStringLiteral("Playlists (*.m3u)"));
        QCOMPARE(open->fileMode(), QFileDialog::ExistingFiles);
        QCOMPARE(open->acceptMode(), QFileDialog::AcceptOpen);

        QFileDialog* save = form.SaveDialog1;
        QCOMPARE(save->nameFilters(), (QStringList{"GBA roms (*.gba)", "All files (*)"}));
        QCOMPARE(save->selectedNameFilter(), QStringLiteral("GBA roms (*.gba)"));
        QCOMPARE(save->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(save->defaultSuffix(), QStringLiteral("gba"));
        QVERIFY(!save->testOption(QFileDialog::DontConfirmOverwrite));
        QCOMPARE(form.saveFileName(), QStringLiteral("vgm.gba"));
        // Both live as long as the window.
        QCOMPARE(open->parent(), &form);
        QCOMPARE(save->parent(), &form);
    }

    void saveDialogKeepsItsFileNameBetweenUses() {
        // A window whose dialogs answer at once: the first confirms, the second cancels.
        struct Answering : TForm1 {
            QList<bool> answers;
            bool runDialog(QFileDialog& dialog) override {
                const bool ok = answers.takeFirst();
                if (ok) {
                    dialog.selectFile(QStringLiteral("/tmp/chosen.gba"));
                }
                return ok;
            }
        } form;
        form.answers = {true, false};
        QVERIFY(form.showSaveDialog());
        QCOMPARE(form.saveFileName(), QStringLiteral("/tmp/chosen.gba"));
        QVERIFY(!form.showSaveDialog());
        QCOMPARE(form.saveFileName(), QStringLiteral("/tmp/chosen.gba"));
        form.setSaveFileName(QStringLiteral("/opt/vgm.gba"));
        QCOMPARE(form.saveFileName(), QStringLiteral("/opt/vgm.gba"));
    }

    void statusAndProgressServices() {
        Shown shown;
        TForm1& form = shown.form;
        form.setStatusText(QStringLiteral("Adding files to list..."));
        QCOMPARE(form.statusText(), QStringLiteral("Adding files to list..."));
        form.setProgressMax(3);
        form.setProgressPosition(2);
        QCOMPARE(form.ProgressBar1->maximum(), 3);
        QCOMPARE(form.ProgressBar1->value(), 2);
        form.setStatusText({});
        QCOMPARE(form.statusText(), QString());

        // A range up to 0 (a one-node list) is an empty bar: Qt draws a range of 0..0 as a
        // busy indicator that moves on and on.
        form.setProgressMax(0);
        form.setProgressPosition(0);
        QCOMPARE(form.ProgressBar1->minimum(), 0);
        QVERIFY(form.ProgressBar1->maximum() > 0);
        QCOMPARE(form.ProgressBar1->value(), 0);

        form.setStatusText(QStringLiteral("Creating ROM..."));
        form.setProgressMax(5);
        form.setProgressPosition(3);
        form.showIdle();
        QCOMPARE(form.statusText(), QString());
        QCOMPARE(form.ProgressBar1->value(), 0);
    }

    void treeRedrawHoldsNest() {
        Shown shown;
        TForm1& form = shown.form;
        form.holdTreeRedraw();
        form.holdTreeRedraw();
        QVERIFY(!form.TreeView1->updatesEnabled());
        form.releaseTreeRedraw();
        QVERIFY(!form.TreeView1->updatesEnabled());
        form.releaseTreeRedraw();
        QVERIFY(form.TreeView1->updatesEnabled());
    }

    void enablingRuleAndThinCommands() {
        Shown shown;
        TForm1& form = shown.form;
        Node* b = shown.tune(nullptr, "b");
        Node* a = shown.tune(nullptr, "a");
        Node* c = shown.tune(nullptr, "C");

        form.selectNode(a);
        QCOMPARE(shown.ruleButtons(), (QList<bool>{true, true, true}));
        form.btnMoveUp->click();
        QCOMPARE(shown.rootCaptions(), (QStringList{"a", "b", "C"}));
        QCOMPARE(form.selectedNode(), a);
        QCOMPARE(form.selectionCount(), 1);
        QCOMPARE(shown.ruleButtons(), (QList<bool>{false, true, true}));

        form.btnMoveDown->click();
        QCOMPARE(shown.rootCaptions(), (QStringList{"b", "a", "C"}));
        QCOMPARE(form.selectedNode(), a);

        // Two selected: no moves, Delete stays.
        form.TreeView1->selectionModel()->select(form.treeModel()->indexFor(c),
                                                 QItemSelectionModel::Select);
        QCOMPARE(shown.ruleButtons(), (QList<bool>{false, false, true}));
        form.btnMoveUp->click();
        QCOMPARE(shown.rootCaptions(), (QStringList{"b", "a", "C"}));

        form.Button1->click();
        QCOMPARE(shown.rootCaptions(), (QStringList{"a", "b", "C"}));
        QCOMPARE(form.selectionCount(), 2);

        form.btnDelete->click();
        QCOMPARE(shown.rootCaptions(), QStringList{"b"});
        QCOMPARE(form.tunePaths->size(), std::size_t{1});
        Q_UNUSED(b);

        form.btnResetClick();
        QCOMPARE(form.tuneList.count(), std::size_t{0});
        QCOMPARE(form.tunePaths->size(), std::size_t{0});
        QCOMPARE(shown.ruleButtons(), (QList<bool>{false, false, false}));
        QVERIFY(!form.btnPlay->isEnabled());
    }

    void expandingANodeRunsTheRuleForThatNode() {
        Shown shown;
        TForm1& form = shown.form;
        Node* p = form.tuneList.appendPlaylist(nullptr, "P");
        shown.tune(p, "inside");
        shown.tune(nullptr, "t");
        form.selectNode(form.tuneList.root(1));
        QCOMPARE(shown.ruleButtons(), (QList<bool>{true, false, true}));
        form.TreeView1->expand(form.treeModel()->indexFor(p));
        // P has no previous sibling: Move up goes off although the selected node has one.
        QCOMPARE(shown.ruleButtons(), (QList<bool>{false, true, true}));
    }

    void deleteWithNothingSelectedChangesNothing() {
        Shown shown;
        shown.tune(nullptr, "kept");
        shown.form.btnDelete->click();
        QCOMPARE(shown.rootCaptions(), QStringList{"kept"});
    }

    void errorsShowTheStandardErrorBox() {
        Shown shown;
        QString title;
        QString text;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box != nullptr) {
                title = box->windowTitle();
                text = box->text();
                box->accept();
            }
        });
        marlquist::runGuarded([] { throw std::runtime_error("Cannot open file \"x.m3u\"."); },
                              &shown.form);
        QCOMPARE(title, QStringLiteral("Marlquist by Orsolt"));
        QCOMPARE(text, QStringLiteral("Cannot open file \"x.m3u\"."));
        QVERIFY(shown.form.isVisible());
    }

    void anExceptionEscapingAnEventDoesNotEndTheProgram() {
        struct Throwing : QObject {
            bool event(QEvent* e) override {
                if (e->type() == QEvent::User) {
                    throw std::runtime_error("escaped");
                }
                return QObject::event(e);
            }
        } receiver;
        QString text;
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->text();
                box->accept();
            }
        });
        QEvent event(QEvent::User);
        QCOMPARE(QCoreApplication::sendEvent(&receiver, &event), false);
        QCOMPARE(text, QStringLiteral("escaped"));
    }

    void closeReleasesTheRegistry() {
        Shown shown;
        shown.form.close();
        QVERIFY(shown.form.tunePaths == nullptr);
    }
};

int main(int argc, char** argv) {
    marlquist::Application app(argc, argv);
    WindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_test.moc"
