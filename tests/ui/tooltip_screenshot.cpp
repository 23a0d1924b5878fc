// Shows the window with a few made-up tunes, hovers over one, and saves a picture of the
// window with the tune's tool tip; tunes the player cannot play show greyed:
//   marlquist_tooltip_screenshot <out.png> [<title>]
// A title given stands in for the hovered tune's Japanese one, to see how the desktop's fonts
// draw another script ("그린 힐 존" for Hangul).
// Run under a display (scripts/screenshot.sh starts one with Xvfb). The tunes are written to
// a temporary folder, since the tool tip reads them.

#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <cstdio>

#include "Application.h"
#include "Pictures.h"
#include "TuneTreeModel.h"
#include "TuneTreeView.h"
#include "Unit1.h"
#include "list_support.h"
#include "support/TestFiles.h"
#include "support/VgmFixtures.h"

namespace {

using marlquist::testing::MakeVgm;
using marlquist::testing::VgmFixture;

constexpr std::uint32_t kSeconds = 44100;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s <out.png> [<title>]\n", argv[0]);
        return 2;
    }
    const std::u16string title =
        argc == 3 ? QString::fromLocal8Bit(argv[2]).toStdU16String() : u"グリーンヒルゾーン";
    marlquist::Application app(argc, argv);
    QApplication::setWindowIcon(marlquist::applicationIcon());
    QTemporaryDir dir;
    TForm1 form;
    const auto add = [&](marlquist::Node* parent, const std::string& caption,
                         const VgmFixture& fixture) {
        const std::string path =
            dir.filePath(QString::fromStdString(caption + ".vgm")).toStdString();
        marlquist::testing::WriteFile(path, MakeVgm(fixture));
        return list_support::appendTune(form.tuneList, *form.tunePaths, parent, caption, path);
    };
    const auto tag = [](std::u16string title, std::u16string titleJa, std::u16string game,
                        std::u16string gameJa, std::u16string system, std::u16string author,
                        std::u16string authorJa) {
        return std::vector<std::u16string>{title,  titleJa, game,   gameJa,
                                           system, u"",     author, authorJa};
    };

    add(nullptr, "Columns - Clotho",
        VgmFixture()
            .set(0x0C, 3579545)
            .set(0x2C, 7670453)
            .withLength(120 * kSeconds, 100 * kSeconds));
    add(nullptr, "Gradius - Stage 1",
        VgmFixture().set(0x9C, 1789772).withLength(90 * kSeconds, 80 * kSeconds));
    add(nullptr, "Street Fighter II - Ryu",
        VgmFixture().set(0x30, 3579545).set(0xA8, 21390).withLength(60 * kSeconds, 50 * kSeconds));
    add(nullptr, "Castlevania - Vampire Killer",
        VgmFixture().set(0x84, 1789772).withLength(70 * kSeconds, 60 * kSeconds));

    marlquist::Node* sms = form.tuneList.appendPlaylist(nullptr, "Sonic (Master System)");
    add(sms, "01 - Title", VgmFixture().set(0x0C, 3579545).withLength(8 * kSeconds, 0));
    add(sms, "02 - Bridge",
        VgmFixture().set(0x0C, 3579545).withLength(80 * kSeconds, 70 * kSeconds));
    marlquist::Node* hill =
        add(sms, "03 - Green Hill",
            VgmFixture()
                .set(0x0C, 3579545)
                .withLength(95 * kSeconds, 64 * kSeconds)
                .withTag(tag(u"Green Hill Zone", title, u"Sonic the Hedgehog",
                             u"ソニック・ザ・ヘッジホッグ", u"Sega Master System", u"Yuzo Koshiro",
                             u"古代祐三")));

    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    marlquist::TuneTreeView* tree = form.TreeView1;
    tree->expand(form.treeModel()->indexFor(sms));
    form.selectNode(hill);
    QTest::qWait(200);
    const QRect row = tree->visualRect(form.treeModel()->indexFor(hill));
    const QPoint at(row.left() + 40, row.center().y());
    QHelpEvent help(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &help);
    QTest::qWait(500);

    // The tool tip is a window of its own: the picture takes the part of the screen that
    // holds both.
    QRect area = form.frameGeometry();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->inherits("QTipLabel")) {
            area = area.united(top->frameGeometry());
        }
    }
    const QPixmap shot =
        form.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    if (!shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
