// Builds a ROM of tunes for several chips with GD3 titles, some only in Japanese (and one tune
// for a chip the player lacks),
// starts the second, and saves the player's screen as a PNG: the picture of the menu for the
// documentation, and a check that the menu draws something. SCALE (default 1) enlarges every pixel
// to SCALE x SCALE.
//   e2e_menu_screenshot MARLQUIST-CLI LUTEBOX.GBA WORK-FOLDER OUT.PNG [SCALE]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "GbaRun.h"
#include "Png.h"
#include "RomBuild.h"
#include "VgmWriter.h"
#include "tunes.h"

int main(int argc, char** argv) {
    using namespace e2e;
    const int scale = argc == 6 ? std::atoi(argv[5]) : 1;
    if ((argc != 5 && argc != 6) || scale < 1 || scale > 8) {
        std::fprintf(stderr, "usage: %s MARLQUIST-CLI LUTEBOX.GBA WORK-FOLDER OUT.PNG [SCALE]\n",
                     argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path work(argv[3]);
        const std::string folder =
            FreshFolder(work.parent_path().string(), work.filename().string());
        // One held note for each chip, 90 seconds long, the last minute a loop.
        // Japanese titles and games only: the menu shows them where no English one is.
        auto japanese = [](const std::u16string& title, const std::u16string& game,
                           const std::string& system) {
            Gd3Tag tag{"", "", system, "Orsolt"};
            tag.titleJapanese = title;
            tag.gameJapanese = game;
            return tag;
        };
        auto tagged = [](VgmWriter vgm, const Gd3Tag& tag, auto note) {
            note(vgm);
            vgm.wait(30 * kVgmRate);
            vgm.markLoop();
            vgm.wait(60 * kVgmRate);
            vgm.setGd3(tag);
            return vgm.bytes();
        };
        VgmWriter megaDrive = VgmWriter::Ym2612();
        megaDrive.addSn76489();
        const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> tunes = {
            {"overture.vgm",
             SteadyToneTune(392.0, 90.0, {"Overture", "Lutebox Demo", "Game Boy", "Orsolt"}).vgm},
            {"caf\xc3\xa9.vgm",
             tagged(VgmWriter::Sn76489(),
                    {"Caf\xe9 au lait", "Lutebox Demo", "Master System", "Orsolt"},
                    [](VgmWriter& v) { v.snWrite(0x8E), v.snWrite(0x0D), v.snWrite(0x90); })},
            {"march.vgm", tagged(VgmWriter::Ay8910(0x10),
                                 japanese(u"\u30EA\u30E5\u30FC\u30C8\u306E\u884C\u9032\u66F2",
                                          u"\u30EA\u30E5\u30FC\u30C8\u7BB1", "Atari ST"),
                                 [](VgmWriter& v) {
                                     v.ayWrite(0, 0xE0), v.ayWrite(2, 0x50), v.ayWrite(7, 0x34);
                                     v.ayWrite(8, 12), v.ayWrite(9, 7), v.ayWrite(6, 0x10);
                                 })},
            {"castle.vgm",
             tagged(VgmWriter::NesApu(), {"Castle Theme", "Lutebox Demo", "NES", "Orsolt"},
                    [](VgmWriter& v) {
                        v.nesWrite(0x15, 0x01), v.nesWrite(0x00, 0xBC), v.nesWrite(0x01, 0x08),
                            v.nesWrite(0x02, 0xFD), v.nesWrite(0x03, 0x08);
                    })},
            {"space.vgm", tagged(VgmWriter::Scc(),
                                 japanese(u"\u5B87\u5B99\u306E\u6E2F\u3000\u7B2C\uFF12\u697D\u7AE0",
                                          u"\u30EA\u30E5\u30FC\u30C8\u7BB1", "MSX"),
                                 [](VgmWriter& v) {
                                     for (int i = 0; i < 32; ++i)
                                         v.sccWrite(0, static_cast<std::uint8_t>(i),
                                                    static_cast<std::uint8_t>(i < 16 ? 100 : -100));
                                     v.sccWrite(1, 0, 0xD5), v.sccWrite(2, 0, 12),
                                         v.sccWrite(3, 0, 0x01);
                                 })},
            {"finale.vgm",
             tagged(megaDrive,
                    {"Grand Finale", "Lutebox Demo: The Seventh Castle", "Mega Drive", "Orsolt"},
                    [](VgmWriter& v) {
                        v.ym2612Write(0x28, 0xF0);
                        v.snWrite(0x8E), v.snWrite(0x0D), v.snWrite(0x90);
                    })},
            {"twins.vgm",
             tagged(VgmWriter::Ym2612Pair(), {"Twin Engines", "Lutebox Demo", "Arcade", "Orsolt"},
                    [](VgmWriter& v) { v.ym2612Write(0x28, 0xF0); })},
        };
        std::vector<std::string> paths;
        for (const auto& [file, bytes] : tunes) {
            paths.push_back(folder + "/" + file);
            WriteFile(paths.back(), bytes);
        }
        const std::string rom = folder + "/menu.gba";
        BuildRomWithCli(argv[1], argv[2], rom, paths);

        GbaRun run(rom);
        if (!run.waitForPlayer()) {
            std::fprintf(stderr, "the player never wrote its status block\n");
            return 1;
        }
        run.press(kKeyDown);
        run.press(kKeyA);
        run.runFrames(150);  // a couple of seconds, so that the position has moved
        const Picture picture = run.screen();
        std::set<std::uint32_t> colours;
        for (std::size_t i = 0; i + 2 < picture.rgb.size(); i += 3) {
            colours.insert(picture.rgb[i] << 16 | picture.rgb[i + 1] << 8 | picture.rgb[i + 2]);
        }
        std::vector<std::uint8_t> scaled;
        for (int y = 0; y < picture.height * scale; ++y) {
            for (int x = 0; x < picture.width * scale; ++x) {
                const std::size_t at = 3 * ((y / scale) * picture.width + x / scale);
                scaled.insert(scaled.end(), picture.rgb.begin() + at, picture.rgb.begin() + at + 3);
            }
        }
        WriteFile(argv[4], EncodePng(picture.width * scale, picture.height * scale, scaled));
        std::printf("wrote %s: %dx%d, %zu colours\n", argv[4], picture.width * scale,
                    picture.height * scale, colours.size());
        if (colours.size() < 2) {
            std::fprintf(stderr, "the screen is one flat colour: the menu drew nothing\n");
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
