#include "support/GbfsParser.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace marlquist::testing {

namespace {

std::uint32_t le(const std::uint8_t* p, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | p[i];
    }
    return value;
}

}  // namespace

std::string ParseGbfs(const std::vector<std::uint8_t>& file, std::size_t start,
                      GbfsArchive& archive) {
    archive = GbfsArchive{};
    if (start > file.size() || file.size() - start < 32) {
        return "archive shorter than its header";
    }
    const std::uint8_t* base = file.data() + start;
    const std::size_t available = file.size() - start;
    static const char kMagic[] = "PinEightGBFS\r\n\x1a\n";
    if (std::memcmp(base, kMagic, 16) != 0) {
        return "bad magic";
    }
    archive.totalLength = le(base + 16, 4);
    archive.directoryOffset = static_cast<std::uint16_t>(le(base + 20, 2));
    archive.entryCount = static_cast<std::uint16_t>(le(base + 22, 2));
    archive.reservedZero = true;
    for (int i = 24; i < 32; ++i) {
        archive.reservedZero = archive.reservedZero && base[i] == 0;
    }
    if (archive.totalLength != available) {
        return "total length " + std::to_string(archive.totalLength) + " but " +
               std::to_string(available) + " bytes follow the archive start";
    }
    if (archive.totalLength % 16 != 0) {
        return "total length not a multiple of 16";
    }
    std::size_t directoryEnd =
        std::size_t{archive.directoryOffset} + 32 * std::size_t{archive.entryCount};
    if (directoryEnd > available) {
        return "directory runs past the archive";
    }
    for (std::size_t i = 0; i < archive.entryCount; ++i) {
        const std::uint8_t* slot = base + archive.directoryOffset + 32 * i;
        GbfsEntry entry;
        entry.nameAllZero = true;
        for (int k = 0; k < 24; ++k) {
            entry.nameAllZero = entry.nameAllZero && slot[k] == 0;
        }
        entry.name.assign(reinterpret_cast<const char*>(slot),
                          strnlen(reinterpret_cast<const char*>(slot), 24));
        entry.length = le(slot + 24, 4);
        entry.dataOffset = le(slot + 28, 4);
        if (entry.dataOffset < directoryEnd) {
            return "entry " + std::to_string(i) + " data inside the header or directory";
        }
        if (std::size_t{entry.dataOffset} + entry.length > available) {
            return "entry " + std::to_string(i) + " data runs past the archive";
        }
        entry.data.assign(base + entry.dataOffset, base + entry.dataOffset + entry.length);
        archive.entries.push_back(std::move(entry));
    }
    return {};
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace marlquist::testing
