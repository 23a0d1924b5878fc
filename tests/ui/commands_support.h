// What the tests of the window's commands share: a window whose dialogs, message boxes and
// hand-offs answer without a user, a probe that looks at the window each time a long command
// lets it handle its messages, a catcher for the standard error box, and real drop events.
#pragma once

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <string>

#include "ShellHandOff.h"
#include "TuneTreeView.h"
#include "Unit1.h"

namespace commands_test {

// Takes the hand-offs to the desktop down instead of making them, and answers each with
// `answer`.
struct ShellRecorder : marlquist::ShellHandOff {
    QList<QUrl> opened;
    marlquist::HandOffResult answer;
    marlquist::HandOffResult open(const QUrl& url) override {
        opened.append(url);
        return answer;
    }
};

// One message box as the window put it up.
struct ShownMessage {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    bool modal;
};

// The window with scripted answers: the open dialog chooses openAnswer (cancels when it is
// empty), the save dialog chooses saveAnswer and the playlist dialog playlistAnswer (each
// cancels when its answer is empty), message boxes answer
// messageAnswer; the executable's folder is programFolder, which the user may write exactly
// when programFolderWritable is on (root may write anywhere).
class ScriptedForm : public TForm1 {
  public:
    QStringList openAnswer;
    QString saveAnswer;
    QString playlistAnswer;
    int messageAnswer = QMessageBox::Ok;
    QString programFolder;
    bool programFolderWritable = true;
    ShellRecorder shell;

    QList<QString> proposedSaveNames;
    QList<QString> proposedPlaylistNames;
    QList<ShownMessage> messages;
    int openDialogRuns = 0;

    ScriptedForm() { shellHandOff = &shell; }

    // The window, shown offscreen as the program shows it.
    void showExposed() {
        show();
        if (!QTest::qWaitForWindowExposed(this)) {
            qFatal("window not exposed");
        }
    }

  protected:
    bool runDialog(QFileDialog& dialog) override {
        if (dialog.acceptMode() == QFileDialog::AcceptOpen) {
            ++openDialogRuns;
            if (openAnswer.isEmpty()) {
                return false;
            }
            // Several names go in the dialog's own way: quoted, relative to its folder.
            dialog.setDirectory(QFileInfo(openAnswer.constFirst()).absolutePath());
            QStringList quoted;
            for (const QString& name : openAnswer) {
                quoted << '"' + QFileInfo(name).fileName() + '"';
            }
            dialog.selectFile(quoted.join(' '));
            return true;
        }
        if (&dialog == SaveDialog2) {
            proposedPlaylistNames.append(playlistFileName());
            if (playlistAnswer.isEmpty()) {
                return false;
            }
            dialog.selectFile(playlistAnswer);
            return true;
        }
        proposedSaveNames.append(saveFileName());
        if (saveAnswer.isEmpty()) {
            return false;
        }
        dialog.selectFile(saveAnswer);
        return true;
    }

    int runMessageBox(QMessageBox& box) override {
        messages.append({box.windowTitle(), box.text(), box.icon(), box.standardButtons(),
                         box.windowModality() != Qt::NonModal});
        return messageAnswer;
    }

    QString executableFolder() const override { return programFolder; }
    bool canCreateFilesIn(const QString& folder) const override {
        return (programFolderWritable || folder != programFolder) &&
               TForm1::canCreateFilesIn(folder);
    }

  public:
    bool systemLetsCreateFilesIn(const QString& folder) const {
        return TForm1::canCreateFilesIn(folder);
    }
};

// What the window shows at one moment of a long command.
struct Snapshot {
    QString status;
    int progressMax;
    int progressPosition;
    bool treeRedraws;
    std::size_t nodes;

    bool operator==(const Snapshot&) const = default;
};

inline Snapshot snapshotOf(const TForm1& form) {
    return {form.statusText(), form.ProgressBar1->maximum(), form.ProgressBar1->value(),
            form.TreeView1->updatesEnabled(), form.tuneList.count()};
}

// Looks at the window once in every round of message handling while it is armed: an event
// posted to itself is handled in the next round and posts the next one. `onPump` runs with the
// round's number (0 for the first), between two items of the command under test.
class PumpProbe : public QObject {
  public:
    explicit PumpProbe(TForm1& form) : form_(form) {}
    ~PumpProbe() override { disarm(); }

    std::function<void(int round)> onPump;
    QList<Snapshot> seen;

    void arm() {
        armed_ = true;
        QCoreApplication::postEvent(this, new QEvent(kProbe));
    }
    void disarm() {
        armed_ = false;
        QCoreApplication::removePostedEvents(this, kProbe);
    }

  protected:
    bool event(QEvent* e) override {
        if (e->type() != kProbe) {
            return QObject::event(e);
        }
        if (armed_) {
            const int round = static_cast<int>(seen.size());
            seen.append(snapshotOf(form_));
            QCoreApplication::postEvent(this, new QEvent(kProbe));
            if (onPump) {
                onPump(round);
            }
        }
        return true;
    }

  private:
    static constexpr QEvent::Type kProbe = QEvent::Type(QEvent::User + 71);
    TForm1& form_;
    bool armed_ = false;
};

// Answers the standard error box (QMessageBox::critical) whenever one comes up, and keeps its
// title and text.
class ErrorBoxCatcher : public QObject {
  public:
    QStringList titles;
    QStringList texts;

    ErrorBoxCatcher() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                titles << box->windowTitle();
                texts << box->text();
                box->accept();
            }
        });
        timer_.start();
    }

  private:
    QTimer timer_;
};

// A folder that goes away with the test, with helpers to put files in it.
class Files {
  public:
    QString path(const QString& name) const { return dir_.filePath(name); }
    std::string bytes(const QString& name) const {
        return QFile::encodeName(path(name)).toStdString();
    }

    QString write(const QString& name, const QByteArray& content) {
        const QString p = path(name);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size()) {
            qFatal("cannot write %s", qPrintable(p));
        }
        return p;
    }
    // A small tune: any bytes that are not gzip pass through unchanged.
    QString tune(const QString& name, int size = 64) {
        QByteArray data(size, '\0');
        for (int i = 0; i < size; ++i) {
            data[i] = static_cast<char>('A' + (i + name.size()) % 26);
        }
        return write(name, data);
    }

  private:
    QTemporaryDir dir_;
};

inline QList<QUrl> fileUrls(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& p : paths) {
        urls << QUrl::fromLocalFile(p);
    }
    return urls;
}

// Drops urls on the window as a file manager does: the drag enters, then the drop lands.
// Returns whether the window took the drag.
inline bool dropOn(QWidget& window, const QList<QUrl>& urls) {
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at(window.width() / 3, window.height() / 3);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    return enter.isAccepted();
}

inline QStringList captions(const TForm1& form, const marlquist::Node* parent = nullptr) {
    QStringList result;
    for (std::size_t i = 0; i < form.tuneList.childCount(parent); ++i) {
        result << QString::fromStdString(form.tuneList.child(parent, i)->caption());
    }
    return result;
}

inline marlquist::Node* rootNamed(const TForm1& form, const QString& caption) {
    for (std::size_t i = 0; i < form.tuneList.rootCount(); ++i) {
        if (QString::fromStdString(form.tuneList.root(i)->caption()) == caption) {
            return form.tuneList.root(i);
        }
    }
    return nullptr;
}

}  // namespace commands_test
