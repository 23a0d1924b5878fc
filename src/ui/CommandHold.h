#pragma once

#include <QObject>
#include <QPointer>
#include <vector>

#include "Unit1.h"

class QWidget;

// Marks the window busy for the life of one long command: a drop batch or a ROM build. Both
// let the window handle its messages between items, so the user can act in between; what the
// list must not see meanwhile is held off here.
//  - Any long command: a request to close the window is refused and remembered; when the
//    outermost long command ends, the window closes. The list and TunePaths thus outlive
//    every command that walks them.
//  - A build, in addition: the tree and every button are disabled and drops are refused, so
//    the list stays as the build found it and no second build starts. The buttons get back
//    the enabled state they had, so the enabling rule's last word stands.
class TForm1::CommandHold : public QObject {
  public:
    enum class Kind { Batch, Build };

    CommandHold(TForm1& form, Kind kind);
    ~CommandHold() override;
    CommandHold(const CommandHold&) = delete;
    CommandHold& operator=(const CommandHold&) = delete;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Control {
        QWidget* widget;
        bool enabled;
    };

    TForm1& form_;
    Kind kind_;
    std::vector<Control> controls_;
    QPointer<QWidget> focus_;
};
