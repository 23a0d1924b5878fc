// The player's verdict on a tune's header, in the C++ the window and the CLI use.
#include "marlquist/rom/VgmHeader.h"

#include <algorithm>

extern "C" {
#include "chipnames.h"
#include "vgm_header.h"
}

namespace marlquist {

namespace {

// Long enough for every chip a header can name.
constexpr std::uint32_t kTextRoom = 1024;

template <typename Write>
std::string Text(const vgm_info& info, Write write) {
    std::string text(kTextRoom, '\0');
    text.resize(write(&info, text.data(), kTextRoom));
    return text;
}

}  // namespace

std::size_t VgmHeadWanted(const unsigned char* head, std::size_t have) {
    return vgm_head_wanted(head, static_cast<std::uint32_t>(std::min<std::size_t>(have, VGM_HEAD_MAX)));
}

VgmHeader ReadVgmHeader(const unsigned char* head, std::size_t have, std::uint64_t fileSize) {
    // The player's sizes are 32 bits: a larger file is as long as the reader can tell.
    const std::uint32_t size = fileSize >= VGM_SIZE_UNKNOWN ? VGM_SIZE_UNKNOWN
                                                            : static_cast<std::uint32_t>(fileSize);
    vgm_info info;
    VgmHeader header;
    header.sound = vgm_read_head(head, static_cast<std::uint32_t>(std::min<std::size_t>(have, VGM_HEAD_MAX)),
                                 size, &info) == 0;
    header.chips = Text(info, vgm_chip_text);
    header.problem = Text(info, vgm_verdict_text);
    header.note = Text(info, vgm_note_text);
    header.totalSamples = info.total_samples;
    header.loopSamples = info.loop_samples;
    header.gd3Position = info.gd3_offset;
    return header;
}

}  // namespace marlquist
