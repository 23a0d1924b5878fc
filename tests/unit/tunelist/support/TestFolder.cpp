#include "support/TestFolder.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace marlquist::testing {

namespace fs = std::filesystem;

TestFolder::TestFolder() {
    std::string pattern = (fs::temp_directory_path() / "marlquist-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    root_ = pattern;
}

TestFolder::~TestFolder() {
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(
             root_, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
        }
    }
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(root_, error);
}

std::string TestFolder::path(const std::string& name) const {
    return name.empty() ? root_.string() : (root_ / name).string();
}

std::string TestFolder::write(const std::string& name, const std::string& bytes) {
    const fs::path file = root_ / name;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
    return file.string();
}

std::string TestFolder::makeFolder(const std::string& name) {
    fs::create_directories(root_ / name);
    return path(name);
}

std::string TestFolder::link(const std::string& name, const std::string& target) {
    const fs::path at = root_ / name;
    fs::create_directories(at.parent_path());
    fs::create_symlink(target, at);
    return at.string();
}

}  // namespace marlquist::testing
