#pragma once

#include <cstdio>
#include <string>

#include "marlquist/rom/RomBuilder.h"

namespace marlquist::cli {

// A one-line progress bar with the status text, redrawn in place on a terminal. On anything
// that is not a terminal (a file, a pipe) it draws nothing, so redirected output stays clean.
class BuildProgressBar : public BuildProgress {
  public:
    explicit BuildProgressBar(std::FILE* stream);

    void setStatusText(const std::string& text) override;
    void setProgressMax(int max) override;
    void setProgressPosition(int position) override;
    void pumpMessages() override {}

    // Clears the bar's line, so that what is printed next starts on a clean line.
    void finish();

  private:
    void draw();

    std::FILE* stream_;
    bool enabled_;
    bool drawn_ = false;
    int max_ = 0;
    int position_ = 0;
    std::string text_;
};

}  // namespace marlquist::cli
