#include "ErrorBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <stdexcept>

namespace marlquist {

namespace {

QString describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("An unexpected error occurred.");
    }
}

}  // namespace

void showErrorBox(const std::exception_ptr& error, QWidget* owner) {
    if (owner == nullptr) {
        owner = QApplication::activeWindow();
    }
    QMessageBox::critical(owner, QGuiApplication::applicationDisplayName(), describe(error));
}

void runGuarded(const std::function<void()>& handler, QWidget* owner) {
    try {
        handler();
    } catch (...) {
        showErrorBox(std::current_exception(), owner);
    }
}

}  // namespace marlquist
