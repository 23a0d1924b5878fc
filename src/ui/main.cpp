#include "Application.h"
#include "Pictures.h"
#include "Unit1.h"

// Reads no arguments: the window is the whole program. Returns when it has closed.
int main(int argc, char** argv) {
    marlquist::Application app(argc, argv);
    // The desktop entry's name, by which Wayland and the task bar tie the window to its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.marlquist.Marlquist"));
    QApplication::setWindowIcon(marlquist::applicationIcon());
    TForm1 form;
    form.show();
    return app.exec();
}
