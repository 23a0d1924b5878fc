// Writes the seed corpus of the tune reader's fuzz run: small valid .vgz files in the shapes
// the reader must handle (one member, several, header fields, bytes after the last member) and
// one plain .vgm. Usage: tune_reader_seeds <folder>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/GzipFixtures.h"

using marlquist::testing::Bytes;
using marlquist::testing::Concat;
using marlquist::testing::GzipHeaderOptions;
using marlquist::testing::GzipMember;
using marlquist::testing::VgmLikeData;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const Bytes tune = VgmLikeData(3000, 1);
    const Bytes other = VgmLikeData(700, 2);
    GzipHeaderOptions flags;
    flags.text = true;
    flags.headerCrc = true;
    flags.extraField = true;
    flags.extra = {'A', 'P', 2, 0, 1, 2};
    flags.name = "tune.vgm";
    flags.comment = "seed";

    const std::vector<std::pair<const char*, Bytes>> seeds = {
        {"one-member.vgz", GzipMember(tune)},
        {"stored.vgz", GzipMember(other, {}, 0)},
        {"two-members.vgz", Concat({GzipMember(other), GzipMember(tune, {}, 9)})},
        {"header-fields.vgz", GzipMember(other, flags)},
        {"trailing-bytes.vgz", Concat({GzipMember(other), Bytes(64, 0)})},
        {"empty-member.vgz", GzipMember({})},
        {"plain.vgm", other},
    };
    for (const auto& [name, bytes] : seeds) {
        std::string path = std::string(argv[1]) + "/" + name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
