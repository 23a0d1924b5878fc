#include "Application.h"
#include "Pictures.h"
#include "Unit1.h"

// Reads no arguments: the window is the whole program. Returns when it has closed.
int main(int argc, char** argv) {
    marlquist::Application app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("marlquist"));
    QApplication::setWindowIcon(marlquist::applicationIcon());
    TForm1 form;
    form.show();
    return app.exec();
}
