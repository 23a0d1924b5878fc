#pragma once

#include <string>
#include <vector>

namespace e2e {

// Builds `out` from the player image and the tunes in order with `marlquist-cli -o`, as a
// user would. Throws std::runtime_error with the command's error output when it fails.
void BuildRomWithCli(const std::string& cli, const std::string& player, const std::string& out,
                     const std::vector<std::string>& tunes);

// A fresh, empty folder `name` under `root`.
std::string FreshFolder(const std::string& root, const std::string& name);

}  // namespace e2e
