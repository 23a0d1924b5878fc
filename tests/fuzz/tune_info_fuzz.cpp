// libFuzzer target for the VGM header reader (the player's, as the window links it) and the GD3
// tag parser: whatever the bytes, they must not read outside them, crash or hang, and a header
// they call sound must be consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "marlquist/rom/TuneInfo.h"
#include "marlquist/rom/VgmHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace marlquist;
    // Once as the whole tune, once as a head of a tune of unknown size.
    for (const std::uint64_t fileSize : {std::uint64_t{size}, kVgmSizeUnknown}) {
        const VgmHeader header = ReadVgmHeader(data, size, fileSize);
        // A sound header's positions lie inside the file it describes, and it says why not
        // whenever it does not play.
        if (header.sound && (header.loopSamples > header.totalSamples ||
                             (fileSize != kVgmSizeUnknown && header.gd3Position + 12 > size &&
                              header.gd3Position != 0))) {
            std::abort();
        }
        if (!header.sound && header.problem.empty()) {
            std::abort();
        }
    }
    Gd3Tags tags;
    ParseGd3(data, size, tags);
    return 0;
}
