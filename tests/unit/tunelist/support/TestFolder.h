#pragma once

#include <filesystem>
#include <string>

namespace marlquist::testing {

// A fresh folder under the system's temporary folder, removed with everything in it (access
// rights taken away by a test are given back first).
class TestFolder {
  public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    // The full path of name inside the folder ("" gives the folder itself, no slash at the end).
    std::string path(const std::string& name = {}) const;

    // Creates the file (and its folders) with the given bytes, and returns its full path.
    std::string write(const std::string& name, const std::string& bytes = "VGM ");
    std::string makeFolder(const std::string& name);
    std::string link(const std::string& name, const std::string& target);

  private:
    std::filesystem::path root_;
};

}  // namespace marlquist::testing
