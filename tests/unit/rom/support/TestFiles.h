#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace marlquist::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
  public:
    explicit TempFolder(const std::string& tag);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string path(const std::string& name) const { return (root_ / name).string(); }
    const std::filesystem::path& root() const { return root_; }

  private:
    std::filesystem::path root_;
};

// Writes `bytes` to `path`, replacing it; throws when that fails.
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// The descriptor this process holds open on `path` (found through /proc/self/fd), or -1.
int FindOpenFd(const std::string& path);

}  // namespace marlquist::testing
