#include "Unit1.h"

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStatusBar>
#include <QUrl>
#include <algorithm>
#include <unordered_set>

#include "AnchorLayout.h"
#include "ErrorBox.h"
#include "FileFilters.h"
#include "HandOffMessages.h"
#include "ShellHandOff.h"
#include "TuneTreeModel.h"
#include "TuneTreeView.h"
#include "marlquist/rom/RomBuilder.h"
#include "marlquist/tunelist/Operations.h"

using marlquist::Node;

namespace {

constexpr char kTitle[] = "Marlquist by Orsolt";
constexpr char kOpenFilter[] =
    "Playlists (*.m3u)|*.m3u|VGM files (*.vgm;*.vgz)|*.vgm;*.vgz|"
    "All supported files (*.m3u;*.vgm;*.vgz)|*.m3u;*.vgm;*.vgz|All files (*.*)|*.*";
constexpr char kSaveFilter[] = "GBA roms (*.gba)|*.gba|All files (*.*)|*.*";
constexpr char kPlaylistFilter[] = "Playlists (*.m3u)|*.m3u";

constexpr Qt::Edges kAllSides = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge;
constexpr Qt::Edges kTopRight = Qt::TopEdge | Qt::RightEdge;
constexpr Qt::Edges kBottomRight = Qt::BottomEdge | Qt::RightEdge;

// The progress bar's size, and where the layout rule keeps it within the status bar.
constexpr int kProgressWidth = 100;
constexpr int kProgressHeight = 17;
constexpr int kProgressTop = 2;
constexpr int kProgressRightGap = 16;  // room for the size grip
constexpr int kPanelGap = 4;           // between the status text's panel and the progress bar

// The window's least size keeps the buttons as far apart as those of one group stand, and the
// tree wide enough for a caption of twenty-odd characters.
constexpr int kButtonSpacing = 7;
constexpr QSize kTreeMinimum{150, 0};

QFont windowFont() {
    // Verdana where it is installed; otherwise font matching picks the desktop's nearest sans.
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QString::fromLatin1(kTitle));
    setWindowIcon(marlquist::applicationIcon());
    setFont(windowFont());
    createControls();
    createDialogs();
    connectHandlers();
    setMinimumSize(leastClientSize());
    resize(kDesignedClientSize);
    applyAnchors();
    FormCreate();
}

TForm1::~TForm1() {
    // The tree goes before the model it shows, the model before the list it observes.
    delete TreeView1;
    TreeView1 = nullptr;
    treeModel_.reset();
}

void TForm1::createControls() {
    // Controls are created so that the lower buttons lie above the upper ones: when the window
    // gets short, Sort root, Reset, Create ROM and Play ROM slide over Add files ... Delete.
    TreeView1 = new marlquist::TuneTreeView(this);
    treeModel_ = std::make_unique<marlquist::TuneTreeModel>(tuneList, ImageList1);
    TreeView1->setModel(treeModel_.get());

    auto button = [this](const char* caption, const char* hint) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setToolTip(QString::fromLatin1(hint));
        return b;
    };
    Button2 = button("&Add files...", "Or drag and drop");
    btnMoveUp = button("Move &up", "Ctrl+Up");
    btnMoveDown = button("Move &down", "Ctrl+Down");
    btnDelete = button("&Delete", "Delete");
    Button1 = button("&Sort root", "Alt+S");
    btnReset = button("&Reset", "Alt+R");
    btnCreateROM = button("&Create ROM", "Alt+C");
    btnPlay = button("&Play ROM", "Alt+P");
    btnPlay->setEnabled(false);

    // The tree's context menu: what it offers beyond the buttons.
    actSavePlaylists = new QAction(QStringLiteral("Save list as &playlists..."), this);
    TreeView1->addAction(actSavePlaylists);
    TreeView1->setContextMenuPolicy(Qt::ActionsContextMenu);

    // The status bar is placed by hand rather than by a main window's layout: it keeps the
    // designed 19 pixels, and its panels and progress bar follow the layout rule alone.
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(true);
    StatusBar1->setFocusPolicy(Qt::NoFocus);
    StatusBar1->setMinimumSize(0, 0);
    // The status bar keeps the desktop's own font, not the window's.
    QFont statusFont = QApplication::font(StatusBar1);
    statusFont.setResolveMask(QFont::AllPropertiesResolved);
    StatusBar1->setFont(statusFont);
    StatusBar1->installEventFilter(this);
    statusPanel0_ = new QLabel(StatusBar1);
    statusPanel0_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusPanel0_->setTextFormat(Qt::PlainText);
    statusPanel0_->setGeometry(0, kProgressTop, 50, kStatusBarHeight - kProgressTop);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(220, 262, kProgressWidth, kProgressHeight);
    ProgressBar1->setOrientation(Qt::Horizontal);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFocusPolicy(Qt::NoFocus);

    anchored_ = {
        {TreeView1, QRect(2, 2, 367, 324), kAllSides},
        {Button2, QRect(376, 8, 89, 25), kTopRight},
        {btnMoveUp, QRect(376, 96, 89, 25), kTopRight},
        {btnMoveDown, QRect(376, 128, 89, 25), kTopRight},
        {btnDelete, QRect(376, 160, 89, 25), kTopRight},
        {Button1, QRect(376, 208, 89, 25), kBottomRight},
        {btnReset, QRect(376, 240, 89, 25), kBottomRight},
        {btnCreateROM, QRect(376, 272, 89, 25), kBottomRight},
        {btnPlay, QRect(376, 304, 89, 25), kBottomRight},
    };
    for (QWidget* lower : {Button1, btnReset, btnCreateROM, btnPlay}) {
        lower->raise();
    }
    StatusBar1->raise();

    // Tab visits the tree, then the buttons from Move up down to Play ROM, then Add files.
    QWidget* tabOrder[] = {TreeView1, btnMoveUp,    btnMoveDown, btnDelete, Button1,
                           btnReset,  btnCreateROM, btnPlay,     Button2};
    for (std::size_t i = 0; i + 1 < std::size(tabOrder); ++i) {
        setTabOrder(tabOrder[i], tabOrder[i + 1]);
    }
}

void TForm1::createDialogs() {
    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::ExistingFiles);
    OpenDialog1->setNameFilters(marlquist::nameFiltersFromPairs(QString::fromLatin1(kOpenFilter)));
    OpenDialog1->selectNameFilter(OpenDialog1->nameFilters().constFirst());

    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite, false);
    SaveDialog1->setNameFilters(marlquist::nameFiltersFromPairs(QString::fromLatin1(kSaveFilter)));
    SaveDialog1->selectNameFilter(SaveDialog1->nameFilters().constFirst());
    SaveDialog1->setDefaultSuffix(QStringLiteral("gba"));
    setSaveFileName(QString::fromLatin1(marlquist::kDefaultOutputFileName));

    SaveDialog2 = new QFileDialog(this);
    SaveDialog2->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog2->setFileMode(QFileDialog::AnyFile);
    SaveDialog2->setOption(QFileDialog::DontConfirmOverwrite, false);
    SaveDialog2->setNameFilters(
        marlquist::nameFiltersFromPairs(QString::fromLatin1(kPlaylistFilter)));
    SaveDialog2->setDefaultSuffix(QStringLiteral("m3u"));
    playlistFileName_ = QDir(QDir::homePath()).filePath(QStringLiteral("Tunes.m3u"));
}

template <typename Handler>
void TForm1::guarded(Handler handler) {
    marlquist::runGuarded(handler, this);
}

void TForm1::connectHandlers() {
    const std::pair<QPushButton*, void (TForm1::*)()> clicks[] = {
        {Button2, &TForm1::Button2Click},           {btnMoveUp, &TForm1::btnMoveUpClick},
        {btnMoveDown, &TForm1::btnMoveDownClick},   {btnDelete, &TForm1::btnDeleteClick},
        {Button1, &TForm1::Button1Click},           {btnReset, &TForm1::btnResetClick},
        {btnCreateROM, &TForm1::btnCreateROMClick}, {btnPlay, &TForm1::btnPlayClick},
    };
    for (const auto& [b, handler] : clicks) {
        connect(b, &QPushButton::clicked, this,
                [this, handler = handler] { guarded([&] { (this->*handler)(); }); });
    }

    // OnChange, OnCollapsed and OnExpanded all run the enabling rule. The current row that Qt
    // picks by itself when the tree takes the focus without one is no change of the user's:
    // with nothing selected, the rule would turn the buttons grey after every Add files.
    QItemSelectionModel* selection = TreeView1->selectionModel();
    auto changed = [this](const QModelIndex& index) {
        guarded([&] { TreeView1Change(marlquist::TuneTreeModel::nodeFor(index)); });
    };
    connect(selection, &QItemSelectionModel::currentChanged, this,
            [this, changed](const QModelIndex& current, const QModelIndex&) {
                if (!TreeView1->isTakingFocus()) {
                    changed(current);
                }
            });
    connect(selection, &QItemSelectionModel::selectionChanged, this,
            [this, changed] { changed(TreeView1->currentIndex()); });
    connect(TreeView1, &QTreeView::expanded, this, changed);
    connect(TreeView1, &QTreeView::collapsed, this, changed);

    connect(actSavePlaylists, &QAction::triggered, this,
            [this] { guarded([&] { SavePlaylistsClick(); }); });

    TreeView1->onKeyDown = [this](int& key, Qt::KeyboardModifiers modifiers) {
        guarded([&] { TreeView1KeyDown(key, modifiers); });
    };
    TreeView1->onDblClick = [this] { guarded([&] { TreeView1DblClick(); }); };

    // The list's outermost hold of display updates stops the tree's painting until the
    // balancing release, which repaints it once.
    connect(treeModel_.get(), &marlquist::TuneTreeModel::redrawHeld, this,
            [this] { TreeView1->setUpdatesEnabled(false); });
    connect(treeModel_.get(), &marlquist::TuneTreeModel::redrawReleased, this,
            [this] { TreeView1->setUpdatesEnabled(true); });
}

// ---- Start-up, close, layout ----

void TForm1::FormCreate() {
    // Files and folders dropped anywhere on the window reach dropEvent, then WMDropFiles.
    setAcceptDrops(true);
    tunePaths = std::make_unique<marlquist::TunePaths>();
    ProgressBar1->setParent(StatusBar1);
    ProgressBar1->move(ProgressBar1->x(), kProgressTop);
    ProgressBar1->show();
    QApplication::setApplicationDisplayName(QString::fromLatin1(kTitle));
}

void TForm1::FormClose() {
    // Nothing is saved: the list goes with the program. Its nodes go first, since each tune
    // node refers to its entry of the registry.
    if (marlquist::TunePaths* paths = registry()) {
        marlquist::ClearList(tuneList, *paths);
    }
    tunePaths.reset();
}

void TForm1::StatusBar1Resize() {
    const int left = StatusBar1->width() - ProgressBar1->width() - kProgressRightGap;
    ProgressBar1->move(left, ProgressBar1->y());
    statusPanel0_->resize(left - kPanelGap, statusPanel0_->height());
}

void TForm1::applyAnchors() {
    const QSize client = size();
    for (const Anchored& a : anchored_) {
        a.control->setGeometry(
            marlquist::anchoredGeometry(a.designed, a.anchors, kDesignedClientSize, client));
    }
    // Aligned to the bottom over the full width.
    StatusBar1->setGeometry(0, client.height() - kStatusBarHeight, client.width(),
                            kStatusBarHeight);
}

QSize TForm1::leastClientSize() const {
    std::vector<marlquist::AnchoredControl> layout;
    for (const Anchored& a : anchored_) {
        layout.push_back({a.designed, a.anchors, a.control == TreeView1 ? kTreeMinimum : QSize()});
    }
    // The status bar along the bottom edge: room for the progress bar beside the size grip.
    layout.push_back({QRect(0, kDesignedClientSize.height() - kStatusBarHeight,
                            kDesignedClientSize.width(), kStatusBarHeight),
                      Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge,
                      QSize(kProgressWidth + kProgressRightGap + kPanelGap, kStatusBarHeight)});
    return marlquist::minimumClientSize(layout, kDesignedClientSize, kButtonSpacing);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyAnchors();
}

void TForm1::closeEvent(QCloseEvent* event) {
    guarded([&] { FormClose(); });
    event->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == StatusBar1 && event->type() == QEvent::Resize) {
        guarded([&] { StatusBar1Resize(); });
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Dropped files: Qt hands over URLs where the shell hands over a drop handle ----

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void TForm1::dropEvent(QDropEvent* event) {
    QStringList names;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            names.append(url.toLocalFile());
        }
    }
    event->acceptProposedAction();
    guarded([&] { WMDropFiles(names); });
}

// ---- Commands ----

void TForm1::TreeView1Change(Node* Node) {
    const int selected = selectionCount();
    btnMoveUp->setEnabled(selected == 1 && Node != nullptr &&
                          tuneList.previousSibling(Node) != nullptr);
    btnMoveDown->setEnabled(selected == 1 && Node != nullptr &&
                            tuneList.nextSibling(Node) != nullptr);
    btnDelete->setEnabled(selected >= 1);
}

void TForm1::btnMoveUpClick() {
    moveSelected(marlquist::MoveSelectedUp);
}

void TForm1::btnMoveDownClick() {
    moveSelected(marlquist::MoveSelectedDown);
}

void TForm1::moveSelected(MoveOperation move) {
    holdTreeRedraw();
    const marlquist::MoveResult result = move(tuneList, selectionList(), selectedNode());
    if (result.moved) {
        // The moved node stays the one selected and current, and in sight.
        selectNode(result.current);
        TreeView1->expand(treeModel_->indexFor(result.current->parent()));
    }
    releaseTreeRedraw();
    if (result.moved) {
        TreeView1Change(selectedNode());
    }
}

void TForm1::btnDeleteClick() {
    if (marlquist::TunePaths* paths = registry()) {
        marlquist::DeleteSelected(tuneList, *paths, selectionList());
    }
}

void TForm1::Button1Click() {
    marlquist::SortRoot(tuneList);
}

void TForm1::btnResetClick() {
    if (marlquist::TunePaths* paths = registry()) {
        marlquist::ClearList(tuneList, *paths);
    }
    TreeView1Change(nullptr);
}

// Adding files from the open dialog and by dropping, the tree's keys and double-click are in
// WindowCommands.cpp; Create ROM and Play ROM in RomCommands.cpp.

// ---- Services ----

void TForm1::setStatusText(const QString& text) {
    statusPanel0_->setText(text);
}

QString TForm1::statusText() const {
    return statusPanel0_->text();
}

void TForm1::setProgressMax(int max) {
    // Qt draws a range of 0..0 as a busy indicator that moves for as long as it stays; 0..1
    // at position 0 is the empty bar that the single position 0 stands for.
    ProgressBar1->setMaximum(std::max(max, 1));
}

void TForm1::setProgressPosition(int position) {
    ProgressBar1->setValue(position);
}

void TForm1::showIdle() {
    setProgressPosition(0);
    setStatusText({});
}

void TForm1::pumpMessages() {
    QCoreApplication::processEvents();
}

void TForm1::holdTreeRedraw() {
    tuneList.holdUpdates();
}

void TForm1::releaseTreeRedraw() {
    tuneList.releaseUpdates();
}

bool TForm1::runDialog(QFileDialog& dialog) {
    return dialog.exec() == QDialog::Accepted;
}

bool TForm1::showOpenDialog() {
    if (!runDialog(*OpenDialog1)) {
        return false;
    }
    openFileNames_ = OpenDialog1->selectedFiles();
    return true;
}

QStringList TForm1::openFileNames() const {
    return openFileNames_;
}

bool TForm1::showSaveDialog() {
    SaveDialog1->selectFile(saveFileName_);
    if (!runDialog(*SaveDialog1)) {
        return false;
    }
    const QStringList chosen = SaveDialog1->selectedFiles();
    if (!chosen.isEmpty()) {
        saveFileName_ = chosen.constFirst();
        lastSaveFolder_ = QFileInfo(saveFileName_).absolutePath();
    }
    return true;
}

bool TForm1::showPlaylistDialog() {
    SaveDialog2->selectFile(playlistFileName_);
    if (!runDialog(*SaveDialog2)) {
        return false;
    }
    const QStringList chosen = SaveDialog2->selectedFiles();
    if (chosen.isEmpty()) {
        return false;
    }
    playlistFileName_ = chosen.constFirst();
    return true;
}

void TForm1::handOffFile(const QUrl& url, marlquist::HandedFile file) {
    // A path that names nothing would reach the program for its type, which then shows an
    // empty window or an error of its own: say here that the file is missing instead.
    marlquist::HandOffResult result;
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) {
        result = {marlquist::HandOffResult::Status::NotThere, {}, url.toLocalFile()};
    } else {
        result = marlquist::shellOrDesktop(shellHandOff).open(url);
    }
    const QString failure = marlquist::HandOffFailureText(file, result);
    if (failure.isEmpty()) {
        return;
    }
    // Shown like the window's other errors: the error icon, the platform's default title.
    QMessageBox box(QMessageBox::Critical, QString(), failure, QMessageBox::Ok, this);
    box.setWindowModality(Qt::ApplicationModal);
    runMessageBox(box);
}

bool TForm1::canCreateFilesIn(const QString& folder) const {
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

QString TForm1::proposedOutputFolder() const {
    const QString program = executableFolder();
    if (canCreateFilesIn(program)) {
        return program;
    }
    return lastSaveFolder_.isEmpty() ? QDir::homePath() : lastSaveFolder_;
}

QString TForm1::saveFileName() const {
    return saveFileName_;
}

void TForm1::setSaveFileName(const QString& fileName) {
    saveFileName_ = fileName;
    SaveDialog1->selectFile(fileName);
}

// ---- Selection ----

std::vector<Node*> TForm1::selectionList() const {
    // Read from the selection's ranges rather than QItemSelectionModel::selectedRows(), which
    // tests every row against every range: too slow with 100,000 rows in thousands of ranges.
    // Ranges don't overlap; the set only guards the order-keeping list against a duplicate.
    const QItemSelection selection = TreeView1->selectionModel()->selection();
    std::vector<Node*> nodes;
    std::unordered_set<const Node*> seen;
    for (const QItemSelectionRange& range : selection) {
        const Node* parent = marlquist::TuneTreeModel::nodeFor(range.parent());
        for (int row = range.top(); row <= range.bottom(); ++row) {
            Node* node = tuneList.child(parent, static_cast<std::size_t>(row));
            if (node != nullptr && (selection.size() == 1 || seen.insert(node).second)) {
                nodes.push_back(node);
            }
        }
    }
    return nodes;
}

int TForm1::selectionCount() const {
    return static_cast<int>(selectionList().size());
}

Node* TForm1::selectedNode() const {
    return marlquist::TuneTreeModel::nodeFor(TreeView1->currentIndex());
}

void TForm1::selectNode(Node* node) {
    TreeView1->selectionModel()->setCurrentIndex(
        treeModel_->indexFor(node),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}
