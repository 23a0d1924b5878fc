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

class QFileDialog;
class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace marlquist {
class Node;
class ShellHandOff;
class TuneTreeModel;
class TuneTreeView;
}  // namespace marlquist

// The program's one window: the tune list's tree, the column of buttons, the status bar with
// its progress bar, and the two file dialogs. Controls stand at fixed places within the client
// area as laid out for 467 x 351 and follow their anchors when the window is resized.
class TForm1 : public QWidget {
    Q_OBJECT

  public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    static constexpr QSize kDesignedClientSize{467, 351};
    static constexpr int kStatusBarHeight = 19;

    // The window's controls and components, owned by it from creation to destruction.
    marlquist::TuneTreeView* TreeView1 = nullptr;
    marlquist::ImageList ImageList1;
    // There is no XPManifest1: Qt draws every control in the desktop's style by itself.
    QPushButton* btnMoveUp = nullptr;
    QPushButton* btnMoveDown = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* btnReset = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnCreateROM = nullptr;
    QFileDialog* SaveDialog1 = nullptr;
    QPushButton* btnPlay = nullptr;
    QPushButton* Button1 = nullptr;
    QFileDialog* OpenDialog1 = nullptr;
    QPushButton* Button2 = nullptr;

    // The tune list the tree shows, and the registry of its tunes' paths. The registry lives
    // from FormCreate to FormClose.
    marlquist::TuneList tuneList;
    std::unique_ptr<marlquist::TunePaths> tunePaths;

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

    // Services for the commands: status text (panel 0), progress bar, message pumping, the
    // nested hold of the tree's redraw (only the outermost release repaints), the dialogs.
    void setStatusText(const QString& text);
    QString statusText() const;
    void setProgressMax(int max);
    void setProgressPosition(int position);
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

    // The tree's selection list (its nodes, in selection order) and selected (current) node.
    std::vector<marlquist::Node*> selectionList() const;
    int selectionCount() const;
    marlquist::Node* selectedNode() const;
    // Makes node the only selected node and the current one (a plain click's selection).
    void selectNode(marlquist::Node* node);

    marlquist::TuneTreeModel* treeModel() const { return treeModel_.get(); }
    // The width of the status text's panel, as the layout rule last set it.
    int statusPanelWidth() const;

    // Long commands and hand-offs (WindowCommands.cpp, RomCommands.cpp). While a drop batch or
    // a build runs the window is busy and a close request waits until it ends; while a build
    // runs the commands, keys and drops are held off as well.
    bool isBusy() const { return busyDepth_ > 0; }
    bool isBuilding() const { return building_; }
    // Where tunes, the ROM and the tune-collection page are handed; nullptr: the desktop.
    marlquist::ShellHandOff* shellHandOff = nullptr;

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
    // The executable's folder, where the player image lies and vgm.gba is proposed.
    virtual QString executableFolder() const;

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
    // Runs a handler with the framework's error box around it.
    template <typename Handler>
    void guarded(Handler handler);

    std::unique_ptr<marlquist::TuneTreeModel> treeModel_;
    QLabel* statusPanel0_ = nullptr;
    std::vector<Anchored> anchored_;
    QString saveFileName_;
    QStringList openFileNames_;

    // Marks the window busy for one drop batch or build (CommandHold.h).
    class CommandHold;
    int busyDepth_ = 0;
    bool building_ = false;
    bool closePending_ = false;
};
