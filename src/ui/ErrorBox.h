#pragma once

#include <exception>
#include <functional>

class QWidget;

namespace marlquist {

// The standard error box: a critical message box titled with the application's title, showing
// the error's text. The window stays usable afterwards.
void showErrorBox(const std::exception_ptr& error, QWidget* owner = nullptr);

// Runs one event handler and shows whatever it throws in the standard error box, so that no
// error ends the program.
void runGuarded(const std::function<void()>& handler, QWidget* owner = nullptr);

}  // namespace marlquist
