#include "support/GzipFixtures.h"

#include <zlib.h>

#include <stdexcept>

namespace marlquist::testing {

Bytes GzipHeader(const GzipHeaderOptions& o) {
    std::uint8_t flags = o.extraFlagBits;
    if (o.text)
        flags |= 0x01;
    if (o.headerCrc)
        flags |= 0x02;
    if (o.extraField)
        flags |= 0x04;
    bool name = o.forceName || !o.name.empty();
    bool comment = o.forceComment || !o.comment.empty();
    if (name)
        flags |= 0x08;
    if (comment)
        flags |= 0x10;
    Bytes header = {0x1F, 0x8B, o.method, flags, 0x78, 0x56, 0x34, 0x12, 0x00, 0x03};
    if (o.extraField) {
        header.push_back(static_cast<std::uint8_t>(o.extra.size()));
        header.push_back(static_cast<std::uint8_t>(o.extra.size() >> 8));
        header.insert(header.end(), o.extra.begin(), o.extra.end());
    }
    if (name) {
        header.insert(header.end(), o.name.begin(), o.name.end());
        header.push_back(0);
    }
    if (comment) {
        header.insert(header.end(), o.comment.begin(), o.comment.end());
        header.push_back(0);
    }
    if (o.headerCrc) {
        uLong crc = crc32(0L, header.data(), static_cast<uInt>(header.size()));
        header.push_back(static_cast<std::uint8_t>(crc));
        header.push_back(static_cast<std::uint8_t>(crc >> 8));
    }
    return header;
}

Bytes RawDeflate(const Bytes& data, int level) {
    z_stream s{};
    if (deflateInit2(&s, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    Bytes out(deflateBound(&s, static_cast<uLong>(data.size())));
    s.next_in = const_cast<Bytef*>(data.data());
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    int ret = deflate(&s, Z_FINISH);
    out.resize(out.size() - s.avail_out);
    deflateEnd(&s);
    if (ret != Z_STREAM_END) {
        throw std::runtime_error("deflate did not finish");
    }
    return out;
}

Bytes GzipTrailer(const Bytes& data) {
    uLong crc = crc32(0L, data.data(), static_cast<uInt>(data.size()));
    std::uint32_t length = static_cast<std::uint32_t>(data.size());
    Bytes trailer;
    for (int i = 0; i < 4; ++i)
        trailer.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    for (int i = 0; i < 4; ++i)
        trailer.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    return trailer;
}

Bytes GzipMember(const Bytes& data, const GzipHeaderOptions& options, int level) {
    return Concat({GzipHeader(options), RawDeflate(data, level), GzipTrailer(data)});
}

Bytes VgmLikeData(std::size_t size, std::uint32_t seed) {
    std::uint32_t state = seed * 2654435761u + 1;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    Bytes out;
    out.reserve(size);
    // A 256-byte header that starts like a VGM file's.
    const std::uint8_t magic[4] = {'V', 'g', 'm', ' '};
    while (out.size() < 256 && out.size() < size) {
        std::size_t at = out.size();
        out.push_back(at < 4 ? magic[at] : at == 8 ? 0x71 : 0);
    }
    // A tune is a few bars repeated with variations: each bar is a run of register writes to
    // the sound chips and waits between them.
    Bytes bar;
    auto makeBar = [&]() {
        bar.clear();
        int events = 24 + static_cast<int>(next() % 40);
        for (int e = 0; e < events; ++e) {
            std::uint32_t pick = next() % 10;
            if (pick < 3) {  // GB DMG register write: NRxx
                bar.push_back(0xB3);
                bar.push_back(static_cast<std::uint8_t>(0x10 + next() % 0x17));
                bar.push_back(static_cast<std::uint8_t>(next() % 4 == 0 ? next() : 0x80));
            } else if (pick < 5) {  // SN76489 write
                bar.push_back(0x50);
                bar.push_back(static_cast<std::uint8_t>(0x80 | (next() % 0x70)));
            } else if (pick < 6) {  // YM2612 port 0 write
                bar.push_back(0x52);
                bar.push_back(static_cast<std::uint8_t>(0x28 + next() % 0x90));
                bar.push_back(static_cast<std::uint8_t>(next() % 0x20));
            } else if (pick < 8) {  // wait one 60 Hz or 50 Hz frame
                bar.push_back(next() % 2 ? 0x62 : 0x63);
            } else if (pick < 9) {  // wait n samples
                std::uint16_t n = static_cast<std::uint16_t>(100 + next() % 2000);
                bar.push_back(0x61);
                bar.push_back(static_cast<std::uint8_t>(n));
                bar.push_back(static_cast<std::uint8_t>(n >> 8));
            } else {  // short wait
                bar.push_back(static_cast<std::uint8_t>(0x70 + next() % 16));
            }
        }
    };
    makeBar();
    while (out.size() + 1 < size) {
        if (next() % 8 == 0) {
            makeBar();  // a new part of the tune
        }
        for (std::size_t i = 0; i < bar.size() && out.size() + 1 < size; ++i) {
            std::uint8_t byte = bar[i];
            // Now and then a value differs from the last time round.
            if (i > 0 && bar[i - 1] == 0xB3 && next() % 16 == 0) {
                byte = static_cast<std::uint8_t>(byte ^ 1);
            }
            out.push_back(byte);
        }
    }
    if (out.size() < size) {
        out.push_back(0x66);  // end of sound data
    }
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

}  // namespace marlquist::testing
