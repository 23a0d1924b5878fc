// The title in the header of a ROM built by marlquist-cli, read as emulators and flash-cart
// menus read it: the ROM's file name; and lutebox.gba still boots with its header changed.
#include <gtest/gtest.h>
#include <mgba/core/core.h>

#include <stdexcept>
#include <string>

#include "GbaRun.h"
#include "RomBuild.h"
#include "VgmWriter.h"
#include "tunes.h"

namespace e2e {
namespace {

// The 12 bytes of the header's title as libmgba reports them.
std::string MgbaTitle(const std::string& romPath) {
    mCore* core = mCoreFind(romPath.c_str());
    if (core == nullptr || !core->init(core)) {
        throw std::runtime_error("libmgba cannot start a core for " + romPath);
    }
    mCoreInitConfig(core, nullptr);
    char title[16] = {};
    if (mCoreLoadFile(core, romPath.c_str())) {
        core->getGameTitle(core, title);
    }
    mCoreConfigDeinit(&core->config);
    core->deinit(core);
    return std::string(title, sizeof title).c_str();
}

TEST(RomTitleE2E, TheEmulatorShowsTheFileNameAndThePlayerBoots) {
    const std::string folder = FreshFolder(E2E_WORK, "rom_title");
    WriteFile(folder + "/dmg.vgm", DmgTestTune().vgm);
    const std::string rom = folder + "/Chip Classics 2.gba";
    BuildRomWithCli(E2E_CLI, E2E_PLAYER, rom, {folder + "/dmg.vgm"});

    EXPECT_EQ(MgbaTitle(rom), "CHIP CLASSIC");
    EXPECT_EQ(MgbaTitle(E2E_PLAYER), "LUTEBOX") << "the player image itself is left alone";
    GbaRun run(rom);
    ASSERT_TRUE(run.waitForPlayer());
    EXPECT_EQ(run.status().tuneCount, 1u);
}

}  // namespace
}  // namespace e2e
