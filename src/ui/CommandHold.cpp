#include "CommandHold.h"

#include <QApplication>
#include <QDropEvent>
#include <QEvent>
#include <QPushButton>

#include "TuneTreeView.h"

TForm1::CommandHold::CommandHold(TForm1& form, Kind kind) : form_(form), kind_(kind) {
    ++form_.busyDepth_;
    form_.installEventFilter(this);
    if (kind_ != Kind::Build) {
        return;
    }
    form_.building_ = true;
    focus_ = QApplication::focusWidget();
    for (QWidget* w : std::initializer_list<QWidget*>{
             form_.TreeView1, form_.Button2, form_.btnMoveUp, form_.btnMoveDown, form_.btnDelete,
             form_.Button1, form_.btnReset, form_.btnCreateROM, form_.btnPlay}) {
        controls_.push_back({w, w->isEnabled()});
        w->setEnabled(false);
    }
}

TForm1::CommandHold::~CommandHold() {
    if (kind_ == Kind::Build) {
        for (const Control& c : controls_) {
            c.widget->setEnabled(c.enabled);
        }
        form_.building_ = false;
        if (focus_ != nullptr && focus_->isEnabled()) {
            focus_->setFocus();
        }
    }
    form_.removeEventFilter(this);
    if (--form_.busyDepth_ == 0 && form_.closePending_) {
        form_.closePending_ = false;
        form_.close();
    }
}

bool TForm1::CommandHold::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &form_) {
        return false;
    }
    switch (event->type()) {
        case QEvent::Close:
            form_.closePending_ = true;
            event->ignore();
            return true;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            if (kind_ == Kind::Build) {
                static_cast<QDropEvent*>(event)->setDropAction(Qt::IgnoreAction);
                event->ignore();
                return true;
            }
            return false;
        default:
            return false;
    }
}
