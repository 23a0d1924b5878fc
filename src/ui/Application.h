#pragma once

#include <QApplication>

namespace marlquist {

// The application object. Every handler of the window already runs guarded; this catches what
// would still escape an event (a handler connected elsewhere) and shows it in the standard
// error box instead of ending the program.
class Application : public QApplication {
    Q_OBJECT

  public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace marlquist
