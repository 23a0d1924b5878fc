#include "RomBuild.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Process.h"

namespace e2e {

void BuildRomWithCli(const std::string& cli, const std::string& player, const std::string& out,
                     const std::vector<std::string>& tunes) {
    std::vector<std::string> argv = {cli, "-o", out, "--player", player};
    argv.insert(argv.end(), tunes.begin(), tunes.end());
    const std::string errors = out + ".stderr";
    const int rc = RunProgram(argv, out + ".stdout", errors);
    if (rc != 0 || !std::filesystem::exists(out)) {
        std::ifstream file(errors);
        std::stringstream text;
        text << file.rdbuf();
        throw std::runtime_error("marlquist-cli failed (exit " + std::to_string(rc) +
                                 "): " + text.str());
    }
}

std::string FreshFolder(const std::string& root, const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(root) / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

}  // namespace e2e
