// Builds a ROM of three tunes with GD3 titles, starts the second, and saves the player's
// screen as a PNG: the picture of the menu for the documentation, and a check that the menu
// draws something. SCALE (default 1) enlarges every pixel to SCALE x SCALE.
//   e2e_menu_screenshot MARLQUIST-CLI LUTEBOX.GBA WORK-FOLDER OUT.PNG [SCALE]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <set>
#include <string>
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
        const struct {
            const char* file;
            double hz;
            Gd3Tag tag;
        } tunes[] = {
            {"overture.vgm", 392.0, {"Overture", "Lutebox Demo", "Game Boy", "Orsolt"}},
            {"caf\xc3\xa9.vgm", 523.25, {"Caf\xe9 au lait", "Lutebox Demo", "Game Boy", "Orsolt"}},
            {"finale.vgm", 659.26, {"Grand Finale", "Lutebox Demo", "Game Boy", "Orsolt"}},
        };
        std::vector<std::string> paths;
        for (const auto& t : tunes) {
            paths.push_back(folder + "/" + t.file);
            WriteFile(paths.back(), SteadyToneTune(t.hz, 90.0, t.tag).vgm);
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
