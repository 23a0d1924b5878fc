#include "Application.h"

#include "ErrorBox.h"

namespace marlquist {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showErrorBox(std::current_exception());
        return false;
    }
}

}  // namespace marlquist
