// Drops a folder of small tunes on the window, offscreen, and then the same tunes as separate
// files, and reports for each drop:
//  - the whole batch's time;
//  - the longest time the window went without handling its messages (no repaint, no input can
//    happen in such a stretch), taken from an event that reposts itself, so that it is handled
//    once in every round of message handling;
//  - how often the status text's panel was painted, and the longest stretch between two of
//    its paints while the batch ran.
// A folder is one dropped name: it is walked whole in one call, without a round in between.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "Application.h"
#include "Unit1.h"

namespace {

constexpr QEvent::Type kRound = QEvent::Type(QEvent::User + 72);

// Notes the time of every round of message handling and of every paint of the status panel.
class Watch : public QObject {
  public:
    explicit Watch(QWidget* statusPanel) : panel_(statusPanel) { panel_->installEventFilter(this); }
    void start() {
        rounds.clear();
        paints.clear();
        clock_.start();
        armed_ = true;
        QCoreApplication::postEvent(this, new QEvent(kRound));
    }
    double stop() {
        armed_ = false;
        QCoreApplication::removePostedEvents(this, kRound);
        return ms();
    }
    std::vector<double> rounds;
    std::vector<double> paints;

  protected:
    bool event(QEvent* e) override {
        if (e->type() == kRound) {
            if (armed_) {
                rounds.push_back(ms());
                QCoreApplication::postEvent(this, new QEvent(kRound));
            }
            return true;
        }
        return QObject::event(e);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (armed_ && watched == panel_ && e->type() == QEvent::Paint) {
            paints.push_back(ms());
        }
        return false;
    }

  private:
    double ms() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e6; }
    QWidget* panel_;
    QElapsedTimer clock_;
    bool armed_ = false;
};

// The longest stretch between the batch's start, the given moments and its end.
double longestGap(std::vector<double> moments, double end) {
    moments.insert(moments.begin(), 0.0);
    moments.push_back(end);
    double longest = 0;
    for (std::size_t i = 1; i < moments.size(); ++i) {
        longest = std::max(longest, moments[i] - moments[i - 1]);
    }
    return longest;
}

void drop(TForm1& form, const QList<QUrl>& urls) {
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at(20, 20);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &enter);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &dropped);
}

void report(const char* what, Watch& watch, double total, std::size_t nodes) {
    std::printf("%-28s %9.1f %9zu %11.2f %8zu %13.1f %8zu\n", what, total, watch.rounds.size(),
                longestGap(watch.rounds, total), watch.paints.size(),
                longestGap(watch.paints, total), nodes);
}

}  // namespace

int main(int argc, char** argv) {
    marlquist::Application app(argc, argv);
    const int tunes = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;

    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("tunes"));
    QDir().mkpath(folder);
    QList<QUrl> files;
    for (int i = 0; i < tunes; ++i) {
        const QString path = folder + QStringLiteral("/Tune %1.vgm").arg(i, 5, 10, QChar('0'));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(256, 'v')) != 256) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        files << QUrl::fromLocalFile(path);
    }

    TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    auto* panel = form.StatusBar1->findChild<QLabel*>();
    Watch watch(panel);

    std::printf("%d tunes, %d runs each; times in ms\n", tunes, runs);
    std::printf("%-28s %9s %9s %11s %8s %13s %8s\n", "drop", "batch", "rounds", "longest gap",
                "paints", "longest unpainted", "nodes");
    for (int run = 0; run < runs; ++run) {
        form.btnReset->click();
        QCoreApplication::processEvents();
        watch.start();
        drop(form, {QUrl::fromLocalFile(folder)});
        report("one folder (1 name)", watch, watch.stop(), form.tuneList.count());

        form.btnReset->click();
        QCoreApplication::processEvents();
        watch.start();
        drop(form, files);
        report("the files (one name each)", watch, watch.stop(), form.tuneList.count());
    }
    return 0;
}
