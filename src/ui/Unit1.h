#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

#include "Pictures.h"
#include "marlquist/tunelist/TuneList.h"
#include "marlquist/tunelist/TunePaths.h"

class QAction;
class QFileDialog;
class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QUrl;

namespace marlquist {
struct MoveResult;
class Node;
class ShellHandOff;
enum class HandedFile;
class TuneTreeModel;
class TuneTreeView;
}  // namespace marlquist

// The program's one window: the tune list's tree, the column of buttons, the status bar with
// its progress bar, and the two file dialogs. Controls stand at fixed places within the client
// area as laid out for 467 x 351 and follow their anchors when the window is resized, down to
// the least size at which no control covers another.
class TForm1 : public QWidget {
    Q_OBJECT

  public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    static constexpr QSize kDesignedClientSize{467, 351};
    static constexpr int kStatusBarHeight = 19;

    // The window's controls and components, owned by it from creation to destruction.
    // The tune list's tree (the list itself lives in tuneList).
    marlquist::TuneTreeView* TreeView1 = nullptr;
    // The tree's two pictures: 0 for a tune, 1 for a playlist.
    marlquist::ImageList ImageList1;
    // There is no XPManifest1: Qt draws every control in the desktop's style by itself.
    // Move up: the one selected node before its previous sibling.
    QPushButton* btnMoveUp = nullptr;
    // Move down: the one selected node after its next sibling.
    QPushButton* btnMoveDown = nullptr;
    // Progress of a drop batch or a build; lives inside StatusBar1 from FormCreate on.
    QProgressBar* ProgressBar1 = nullptr;
    // Reset: empties the list and its registry.
    QPushButton* btnReset = nullptr;
    // The status bar: the status text in panel 0, ProgressBar1 over panel 1.
    QStatusBar* StatusBar1 = nullptr;
    // Delete: the selected nodes with everything below them.
    QPushButton* btnDelete = nullptr;
    // Create ROM: builds the ROM from the list.
    QPushButton* btnCreateROM = nullptr;
    // Create ROM's dialog for the output file; keeps the name last chosen for Play ROM.
    QFileDialog* SaveDialog1 = nullptr;
    // Play ROM: hands the last built ROM to the desktop.
    QPushButton* btnPlay = nullptr;
    // Sort root: sorts the root level by caption.
    QPushButton* Button1 = nullptr;
    // Add files' dialog for tunes and playlists.
    QFileDialog* OpenDialog1 = nullptr;
    // Add files...: tunes and playlists from OpenDialog1 to the root level.
    QPushButton* Button2 = nullptr;
    // The tree's context menu: Save list as playlists..., and the dialog for the root
    // playlist's name, which keeps the name last chosen.
    QAction* actSavePlaylists = nullptr;
    QFileDialog* SaveDialog2 = nullptr;

    // The registry of the list's tune paths, from FormCreate to FormClose. Declared before the
    // list, so that it outlives the nodes that refer to its entries.
    std::unique_ptr<marlquist::TunePaths> tunePaths;
    // The tune list the tree shows.
    marlquist::TuneList tuneList;

    // Start-up, close and the status bar's layout rule.
    void FormCreate();
    void FormClose();
    void StatusBar1Resize();

    // The window's commands and events.
    void Button2Click();
    void WMDropFiles(const QStringList& names);
    void TreeView1KeyDown(int& Key, Qt::KeyboardModifiers Shift);
    void TreeView1DblClick();
    // The enabling rule of Move up, Move down and Delete; Node is the node the event concerns.
    void TreeView1Change(marlquist::Node* Node);
    void btnMoveUpClick();
    void btnMoveDownClick();
    void btnDeleteClick();
    void Button1Click();
    void btnResetClick();
    void btnCreateROMClick();
    void btnPlayClick();
    // Saves the list as playlists (PlaylistCommands.cpp).
    void SavePlaylistsClick();

    // Services for the commands: status text (panel 0), progress bar, message pumping, the
    // nested hold of the tree's redraw (only the outermost release repaints), the dialogs.
    void setStatusText(const QString& text);
    QString statusText() const;
    // An upper end of 0 (a list of one node) shows as an empty bar, never as a busy one.
    void setProgressMax(int max);
    void setProgressPosition(int position);
    // The status bar at rest, as after a batch or a failed build: no text, the bar empty.
    void showIdle();
    void pumpMessages();
    void holdTreeRedraw();
    void releaseTreeRedraw();
    // Shows the dialog modally; true when the user confirmed.
    bool showOpenDialog();
    bool showSaveDialog();
    // The files chosen in the open dialog's last confirmed use, in the dialog's order.
    QStringList openFileNames() const;
    // The save dialog's file name: proposed before a use, the chosen one after a confirmed use.
    QString saveFileName() const;
    void setSaveFileName(const QString& fileName);
    // The playlist dialog's file name, as for the save dialog.
    bool showPlaylistDialog();
    QString playlistFileName() const { return playlistFileName_; }

    // The tree's selection list (its nodes, in selection order) and selected (current) node.
    std::vector<marlquist::Node*> selectionList() const;
    int selectionCount() const;
    marlquist::Node* selectedNode() const;
    // Makes node the only selected node and the current one (a plain click's selection).
    void selectNode(marlquist::Node* node);

    marlquist::TuneTreeModel* treeModel() const { return treeModel_.get(); }

    // Long commands and hand-offs (WindowCommands.cpp, RomCommands.cpp). While a drop batch or
    // a build runs the window is busy and a close request waits until it ends; while a build
    // runs the commands, keys and drops are held off as well.
    bool isBusy() const { return busyDepth_ > 0; }
    bool isBuilding() const { return building_; }
    // Where tunes, the ROM and the tune-collection page are handed; nullptr: the desktop.
    marlquist::ShellHandOff* shellHandOff = nullptr;
    // Hands a ROM or a tune to the desktop; when that fails, an error box names the file type
    // and what to install. A file that is not there is not handed over: the box says so.
    void handOffFile(const QUrl& url, marlquist::HandedFile file);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Runs a file dialog modally; tests replace it to answer without a user.
    virtual bool runDialog(QFileDialog& dialog);
    // Runs a message box modally and returns the button pressed; tests answer instead.
    virtual int runMessageBox(QMessageBox& box);
    // The executable's folder, where the player image lies and, when the user may write
    // there, vgm.gba is proposed.
    virtual QString executableFolder() const;
    // Whether this user may create files in folder; tests stand in for a folder that root,
    // who may write anywhere, cannot write.
    virtual bool canCreateFilesIn(const QString& folder) const;

  private:
    struct Anchored {
        QWidget* control;
        QRect designed;
        Qt::Edges anchors;
    };

    void createControls();
    void createDialogs();
    void connectHandlers();
    void applyAnchors();
    // The least client area at which no control covers another, from the anchored layout.
    QSize leastClientSize() const;
    // The registry while the window is open; nullptr once FormClose has freed it, when the
    // list is empty and a late command has nothing to act on.
    marlquist::TunePaths* registry() const { return tunePaths.get(); }
    // Move up and Move down share everything but the list operation.
    using MoveOperation = marlquist::MoveResult (*)(marlquist::TuneList&,
                                                    const std::vector<marlquist::Node*>&,
                                                    marlquist::Node*);
    void moveSelected(MoveOperation move);
    // Where Create ROM proposes vgm.gba: beside the program when the user may write there,
    // otherwise in the folder of the last ROM chosen in this run, or else the home folder.
    QString proposedOutputFolder() const;
    // Runs a handler with the framework's error box around it.
    template <typename Handler>
    void guarded(Handler handler);

    std::unique_ptr<marlquist::TuneTreeModel> treeModel_;
    QLabel* statusPanel0_ = nullptr;
    std::vector<Anchored> anchored_;
    QString saveFileName_;
    // The folder of the last file confirmed in the save dialog; empty before the first.
    QString lastSaveFolder_;
    QStringList openFileNames_;
    QString playlistFileName_;

    // Marks the window busy for one drop batch or build (CommandHold.h).
    class CommandHold;
    int busyDepth_ = 0;
    bool building_ = false;
    bool closePending_ = false;
};
