// The harness's own pieces, checked on data with known answers before they judge the player.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "Audio.h"
#include "GbsDump.h"
#include "Png.h"
#include "Process.h"
#include "VgmWriter.h"

namespace e2e {
namespace {

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

std::size_t dataStart(const std::vector<std::uint8_t>& vgm) {
    return 0x34 + le32(vgm, 0x34);
}

std::vector<float> tone(double hz, double seconds, int rate, double (*shape)(double)) {
    std::vector<float> x(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = static_cast<float>(0.3 * shape(std::fmod(hz * i / rate, 1.0)));
    }
    return x;
}

double square(double phase) {
    return phase < 0.5 ? 1.0 : -1.0;
}
double saw(double phase) {
    return 2.0 * phase - 1.0;
}
double sine(double phase) {
    return std::sin(2.0 * std::numbers::pi * phase);
}

TEST(VgmWriter, HeaderDescribesAGameBoyTune) {
    VgmWriter w = VgmWriter::GameBoy();
    w.gbWrite(0xFF26, 0x80);
    w.wait(100);
    w.markLoop();
    w.gbWrite(0xFF30, 0x12);
    w.wait(50);
    w.setGd3({"Title", "Game", "Game Boy", "Someone"});
    const std::vector<std::uint8_t> vgm = w.bytes();

    EXPECT_EQ(std::string(vgm.begin(), vgm.begin() + 4), "Vgm ");
    EXPECT_EQ(le32(vgm, 0x04), vgm.size() - 4);
    EXPECT_EQ(le32(vgm, 0x08), 0x161u);
    EXPECT_EQ(le32(vgm, 0x0C), 0u);
    EXPECT_EQ(le32(vgm, 0x80), 4194304u);
    EXPECT_EQ(le32(vgm, 0x18), 150u);
    EXPECT_EQ(le32(vgm, 0x20), 50u);
    const std::size_t data = dataStart(vgm);
    const std::vector<std::uint8_t> expected = {0xB3, 0x16, 0x80, 0x61, 100, 0,   0xB3,
                                                0x20, 0x12, 0x61, 50,   0,   0x66};
    ASSERT_GE(vgm.size(), data + expected.size());
    EXPECT_EQ(std::vector<std::uint8_t>(vgm.begin() + data, vgm.begin() + data + 13), expected);
    EXPECT_EQ(0x1C + le32(vgm, 0x1C), data + 6);
    const std::size_t gd3 = 0x14 + le32(vgm, 0x14);
    EXPECT_EQ(std::string(vgm.begin() + gd3, vgm.begin() + gd3 + 4), "Gd3 ");
    EXPECT_EQ(le32(vgm, gd3 + 4), 0x100u);
    EXPECT_EQ(gd3 + 12 + le32(vgm, gd3 + 8), vgm.size());
    EXPECT_EQ(vgm[gd3 + 12], 'T');
    EXPECT_EQ(vgm[gd3 + 13], 0);
}

TEST(VgmWriter, Sn76489HeaderAndCommands) {
    VgmWriter w = VgmWriter::Sn76489();
    w.snWrite(0x9F);
    w.ggStereo(0xF0);
    w.wait(735);
    const std::vector<std::uint8_t> vgm = w.bytes();
    EXPECT_EQ(le32(vgm, 0x0C), 3579545u);
    EXPECT_EQ(vgm[0x28] | vgm[0x29] << 8, 0x0009);
    EXPECT_EQ(vgm[0x2A], 16);
    EXPECT_EQ(le32(vgm, 0x80), 0u);
    EXPECT_EQ(le32(vgm, 0x2C), 0u);
    EXPECT_EQ(le32(vgm, 0x14), 0u);
    EXPECT_EQ(le32(vgm, 0x1C), 0u);
    const std::size_t data = dataStart(vgm);
    EXPECT_EQ(std::vector<std::uint8_t>(vgm.begin() + data, vgm.end()),
              (std::vector<std::uint8_t>{0x50, 0x9F, 0x4F, 0xF0, 0x62, 0x66}));
}

TEST(VgmWriter, Ym2612TuneNamesOnlyThatChip) {
    VgmWriter w = VgmWriter::Ym2612();
    w.ym2612Write(0x28, 0xF0);
    const std::vector<std::uint8_t> vgm = w.bytes();
    EXPECT_EQ(le32(vgm, 0x2C), 7670453u);
    EXPECT_EQ(le32(vgm, 0x0C), 0u);
    EXPECT_EQ(le32(vgm, 0x80), 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(vgm.begin() + dataStart(vgm), vgm.end()),
              (std::vector<std::uint8_t>{0x52, 0x28, 0xF0, 0x66}));
}

TEST(VgmWriter, WaitsUseTheShortestCommands) {
    struct Case {
        std::uint32_t samples;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {1, {0x70}},
        {16, {0x7F}},
        {17, {0x61, 17, 0}},
        {882, {0x63}},
        {65535, {0x61, 0xFF, 0xFF}},
        {65536 + 2, {0x61, 0xFF, 0xFF, 0x72}},
    };
    for (const Case& c : cases) {
        VgmWriter w = VgmWriter::GameBoy();
        w.wait(c.samples);
        const std::vector<std::uint8_t> vgm = w.bytes();
        std::vector<std::uint8_t> expected = c.bytes;
        expected.push_back(0x66);
        EXPECT_EQ(std::vector<std::uint8_t>(vgm.begin() + dataStart(vgm), vgm.end()), expected)
            << c.samples;
        EXPECT_EQ(le32(vgm, 0x18), c.samples);
    }
}

TEST(VgmWriter, GzipRoundTrips) {
    VgmWriter w = VgmWriter::GameBoy();
    w.wait(1000);
    const std::vector<std::uint8_t> plain = w.bytes();
    const std::vector<std::uint8_t> packed = Gzip(plain);
    ASSERT_GT(packed.size(), 2u);
    EXPECT_EQ(packed[0], 0x1F);
    EXPECT_EQ(packed[1], 0x8B);
    z_stream zs{};
    ASSERT_EQ(inflateInit2(&zs, 16 + 15), Z_OK);
    std::vector<std::uint8_t> back(plain.size() + 16);
    zs.next_in = const_cast<Bytef*>(packed.data());
    zs.avail_in = static_cast<uInt>(packed.size());
    zs.next_out = back.data();
    zs.avail_out = static_cast<uInt>(back.size());
    EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
    back.resize(zs.total_out);
    inflateEnd(&zs);
    EXPECT_EQ(back, plain);
}

TEST(Png, ChunksAndPixelsAreWhatADecoderExpects) {
    std::vector<std::uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 8, 7};
    const std::vector<std::uint8_t> png = EncodePng(2, 2, rgb);
    ASSERT_GT(png.size(), 8u + 25 + 12 + 12);
    EXPECT_EQ(std::vector<std::uint8_t>(png.begin(), png.begin() + 8),
              (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    std::size_t at = 8;
    std::vector<std::string> types;
    std::vector<std::uint8_t> idat;
    while (at + 12 <= png.size()) {
        const std::uint32_t length = be32(png, at);
        const std::string type(png.begin() + at + 4, png.begin() + at + 8);
        types.push_back(type);
        const uLong crc = crc32(0L, png.data() + at + 4, 4 + length);
        EXPECT_EQ(be32(png, at + 8 + length), crc) << type;
        if (type == "IHDR") {
            EXPECT_EQ(be32(png, at + 8), 2u);
            EXPECT_EQ(be32(png, at + 12), 2u);
            EXPECT_EQ(png[at + 16], 8);
            EXPECT_EQ(png[at + 17], 2);
        }
        if (type == "IDAT") {
            idat.assign(png.begin() + at + 8, png.begin() + at + 8 + length);
        }
        at += 12 + length;
    }
    EXPECT_EQ(at, png.size());
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    std::vector<std::uint8_t> raw(2 * (1 + 6));
    uLongf rawSize = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &rawSize, idat.data(), idat.size()), Z_OK);
    EXPECT_EQ(raw, (std::vector<std::uint8_t>{0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 255, 9, 8, 7}));
    EXPECT_THROW(EncodePng(3, 2, rgb), std::invalid_argument);
}

TEST(Pitch, FindsTheFundamentalOfCommonShapes) {
    const int rate = 44100;
    struct Case {
        double hz;
        double (*shape)(double);
        const char* name;
    };
    const Case cases[] = {{261.6, square, "square"}, {1046.5, square, "square"},
                          {110.0, saw, "saw"},       {523.25, saw, "saw"},
                          {440.0, sine, "sine"},     {73.4, sine, "sine"}};
    for (const Case& c : cases) {
        const std::vector<float> x = tone(c.hz, 0.2, rate, c.shape);
        const double found = EstimatePitch(x, rate, 0, x.size());
        EXPECT_NEAR(found, c.hz, c.hz * 0.001) << c.name << " " << c.hz;
    }
    const std::vector<float> silence(8820, 0.25f);
    EXPECT_EQ(EstimatePitch(silence, rate, 0, silence.size()), 0.0);
}

TEST(Onsets, NotesAfterQuietButNotTheStepOfAChannelSwitchedOff) {
    const int rate = 44100;
    std::vector<float> x(rate, 0.1f);  // one second of bias, no sound
    auto place = [&](double start, double seconds, double hz) {
        const std::vector<float> t = tone(hz, seconds, rate, square);
        const std::size_t at = static_cast<std::size_t>(start * rate);
        for (std::size_t i = 0; i < t.size(); ++i) {
            x[at + i] = t[i];
        }
    };
    place(0.100, 0.2, 300.0);
    place(0.450, 0.2, 500.0);
    // A lone step, as when a channel's output is switched off: not a note.
    for (std::size_t i = static_cast<std::size_t>(0.8 * rate); i < x.size(); ++i) {
        x[i] = -0.2f;
    }
    const std::vector<double> onsets = FindOnsets(x, rate);
    ASSERT_EQ(onsets.size(), 2u);
    EXPECT_NEAR(onsets[0], 0.100, 0.002);
    EXPECT_NEAR(onsets[1], 0.450, 0.002);
}

TEST(Similarity, SameMusicScoresHighAMissingVoiceLower) {
    const int rate = 44100;
    // A melody of two notes over a bass line, each voice with a few harmonics.
    auto voice = [](double hz, double t) {
        double v = 0.0;
        for (int h = 1; h <= 5; h += 2) {
            v += std::sin(2.0 * std::numbers::pi * hz * h * t) / h;
        }
        return 0.2 * v;
    };
    std::vector<float> full(3 * rate), partial(3 * rate), later(3 * rate + 500, 0.0f);
    for (std::size_t i = 0; i < full.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double melody = voice(t < 1.5 ? 659.26 : 783.99, t);
        const double bass = voice(110.0, t);
        full[i] = static_cast<float>(melody + bass);
        partial[i] = static_cast<float>(bass);
        later[i + 500] = 0.5f * full[i];  // quieter and later: neither should matter
    }
    const std::vector<double> same = SpectralSimilarity(full, later, rate, 500);
    const std::vector<double> broken = SpectralSimilarity(full, partial, rate, 0);
    ASSERT_EQ(same.size(), 30u);
    ASSERT_EQ(broken.size(), 30u);
    EXPECT_GT(Median(same), 0.999);
    EXPECT_LT(Median(broken), 0.8);
}

TEST(Similarity, LagFollowsTheEnvelope) {
    const int rate = 44100;
    std::vector<float> a(2 * rate, 0.0f), b(2 * rate, 0.0f);
    for (std::size_t i = 0; i < a.size(); ++i) {
        const bool on = (i / (rate / 8)) % 3 == 0;
        a[i] = on ? static_cast<float>(0.3 * square(std::fmod(440.0 * i / rate, 1.0))) : 0.0f;
        if (i + 2205 < b.size()) {
            b[i + 2205] = a[i];
        }
    }
    EXPECT_NEAR(BestLag(a, b, rate, rate / 2), 2205, 220);
}

TEST(GbsDump, WritesBecomeVgmCommandsAtTheirTimes) {
    const std::string dump =
        "00000000 ff12=00\n"
        "00000000 ff14=bf\n"
        "00000000 ff26=f1\n"
        "00000000 ff06=00\n"
        "\n"
        "subsong 0\n"
        "00000100 ff26=80\n"
        "00010000 ff17=f0\n"
        "00010000 ffff=05\n"  // not a sound register: only its time counts
        "00000010 ff3f=12\n";
    const std::vector<std::uint8_t> vgm = GbsDumpToVgm(dump, 0.1);
    const std::size_t data = dataStart(vgm);
    // Sound on first, the initial values without their trigger bit, then each write at its
    // time: 256 cycles = 2.7 samples, 65792 = 691.8, 131344 = 1381.0, all rounded down.
    const std::vector<std::uint8_t> expected = {0xB3, 0x16, 0x80, 0xB3, 0x02, 0x00,
                                                0xB3, 0x04, 0x3F,        // the power-on state
                                                0x71, 0xB3, 0x16, 0x80,  // at 2
                                                0x61, 0xB1, 0x02, 0xB3, 0x07, 0xF0,  // at 691
                                                0x61, 0xB1, 0x02, 0xB3, 0x2F, 0x12,  // at 1380
                                                0x61, 0xD6, 0x0B, 0x66};  // padded to 4410
    EXPECT_EQ(std::vector<std::uint8_t>(vgm.begin() + data, vgm.end()), expected);
    EXPECT_EQ(le32(vgm, 0x18), 4410u);

    const std::vector<std::uint8_t> dropped =
        GbsDumpToVgm(dump, 0.1, [](std::uint16_t a) { return a >= 0xFF16 && a <= 0xFF19; });
    // The write is gone and its wait merges with the next one.
    EXPECT_EQ(dropped.size(), vgm.size() - 6);
    EXPECT_THROW(GbsDumpToVgm("00000010 ff17=zz\n", 0.1), std::runtime_error);
}

TEST(Process, RunsWithoutAShellAndReportsTheExitStatus) {
    EXPECT_EQ(RunProgram({"/bin/sh", "-c", "exit 3"}), 3);
    // An argument with shell syntax arrives as it is.
    EXPECT_EQ(RunProgram({"/bin/test", "a;b", "=", "a;b"}), 0);
    EXPECT_EQ(RunProgram({"/nonexistent/program"}), -1);
}

}  // namespace
}  // namespace e2e
