// The engine's change of output rate between two buffers: the tune's writes still land on the
// output sample their CPU cycle gives, and every chip keeps its pitch and its level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chip_render.h"
#include "vgm_fixture.h"

extern "C" {
#include "engine.h"
}

namespace {

void waitSamples(Bytes& c, uint32_t samples) {
    while (samples > 0) {
        const uint32_t n = std::min<uint32_t>(samples, 0xFFFF);
        c.insert(c.end(), {0x61, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)});
        samples -= n;
    }
}

// The output of a run of buffers, each at the rate the plan gives it (a rate index per buffer;
// a change between two buffers goes through engine_set_rate).
std::vector<int8_t> renderPlan(engine& e, const Bytes& file, const std::vector<uint32_t>& plan) {
    vgm_info info;
    EXPECT_EQ(vgm_read_info(file.data(), static_cast<uint32_t>(file.size()), &info), 0);
    engine_start_at(&e, file.data(), &info, plan.front());
    std::vector<int8_t> out;
    std::vector<int8_t> left(ENGINE_FRAME_SAMPLES), right(ENGINE_FRAME_SAMPLES);
    for (uint32_t index : plan) {
        if (index != e.rate_index) {
            EXPECT_EQ(engine_set_rate(&e, index), 1);
        }
        engine_render(&e, left.data(), right.data());
        out.insert(out.end(), left.begin(), left.begin() + e.frame_samples);
    }
    return out;
}

// The output sample at which tune sample `due` plays when buffer k (a frame of cycles each) is
// at rate plan[k]: straight from the CPU cycle of `due`.
uint32_t expectedSample(uint32_t due, const std::vector<uint32_t>& plan) {
    const uint64_t cycle = (uint64_t{due} << 24) / VGM_SAMPLE_RATE;
    uint32_t before = 0;
    for (uint32_t k = 0; k < plan.size(); ++k) {
        const uint64_t start = uint64_t{k} * ENGINE_FRAME_CYCLES;
        if (cycle < start + ENGINE_FRAME_CYCLES) {
            return before + static_cast<uint32_t>((cycle - start) / engine_rates[plan[k]].sample_cycles);
        }
        before += engine_rates[plan[k]].frame_samples;
    }
    return before;
}

// A tone switched on at tune sample `on`, over runs of buffers whose rates go down, up, and
// down and up again: it starts on the sample the cycles give (or the next, where the square
// flips inside the first sample), whichever side of a change it falls.
TEST(EngineRateChange, WritesLandOnTheSampleTheirCycleGivesAcrossChanges) {
    struct Case {
        const char* name;
        std::vector<uint32_t> plan;
    };
    const std::vector<Case> cases = {
        {"down", {0, 0, 1, 1, 1, 1, 1, 1}},
        {"up", {3, 3, 3, 0, 0, 0, 0, 0}},
        {"down two then up", {0, 2, 2, 0, 0, 1, 1, 1}},
        {"every buffer another", {0, 1, 2, 3, 2, 1, 0, 3}},
    };
    auto e = std::make_unique<engine>();
    for (const Case& c : cases) {
        for (uint32_t on : {700u, 738u, 1477u, 2000u, 3691u, 4500u}) {
            Bytes cmds = {0x50, 0x8C, 0x50, 0x06, 0x50, 0x9F};  // tone 0: period 0x6C, silent
            waitSamples(cmds, on);
            cmds.insert(cmds.end(), {0x50, 0x90});  // loudest
            waitSamples(cmds, 20000);
            cmds.push_back(0x66);
            const std::vector<int8_t> out = renderPlan(*e, makeVgm(cmds, Chip::Sn), c.plan);
            uint32_t first = 0;
            while (first < out.size() && out[first] == 0)
                ++first;
            const uint32_t expected = expectedSample(on, c.plan);
            EXPECT_GE(first, expected) << c.name << ", on at " << on;
            EXPECT_LE(first, expected + 1) << c.name << ", on at " << on;
        }
    }
}

// A change while the interpreter is behind (a burst of more writes than a buffer runs): the
// writes left over run first in the next buffer, and a later note still lands on its sample.
TEST(EngineRateChange, AChangeWhileWritesWaitKeepsTheClock) {
    auto e = std::make_unique<engine>();
    const std::vector<uint32_t> plan = {0, 0, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
    Bytes cmds = {0x50, 0x8C, 0x50, 0x06, 0x50, 0x9F};
    waitSamples(cmds, 1400);
    for (int i = 0; i < 700; ++i)  // volume writes that leave the tone silent
        cmds.insert(cmds.end(), {0x50, 0x9F});
    waitSamples(cmds, 5000);
    cmds.insert(cmds.end(), {0x50, 0x90});
    waitSamples(cmds, 20000);
    cmds.push_back(0x66);
    const std::vector<int8_t> out = renderPlan(*e, makeVgm(cmds, Chip::Sn), plan);
    uint32_t first = 0;
    while (first < out.size() && out[first] == 0)
        ++first;
    const uint32_t expected = expectedSample(6400, plan);
    EXPECT_GE(first, expected);
    EXPECT_LE(first, expected + 1);
}

// After any number of changes the clock map still gives every later write its exact sample.
TEST(EngineRateChange, TheClockStaysExactAfterManyChanges) {
    auto e = std::make_unique<engine>();
    std::vector<uint32_t> plan;
    for (uint32_t k = 0; k < 600; ++k)
        plan.push_back((k * 7 + k / 5) % ENGINE_RATE_COUNT);
    Bytes cmds;
    waitSamples(cmds, 44100 * 20);
    cmds.push_back(0x66);
    renderPlan(*e, makeVgm(cmds, Chip::Sn), plan);
    for (uint32_t ahead : {0u, 1u, 500u, 100000u}) {
        const uint32_t due = e->player.now + ahead;
        // The later buffers stay at the last rate: extend the plan to reach `due`.
        std::vector<uint32_t> longer = plan;
        longer.resize(plan.size() + 200, plan.back());
        const uint32_t expected = expectedSample(due, longer);
        uint32_t before = 0;
        for (uint32_t index : plan)
            before += engine_rates[index].frame_samples;
        EXPECT_EQ(engine_output_position(e.get(), due) - e->buffer_start, expected - before)
            << "tune sample " << due;
    }
}

// One note on each chip that can change its rate, rendered at one rate and then at another:
// the pitch and the level carry over (the level as the RMS of a buffer on each side). The
// notes lie low enough that even the lowest rate keeps their first harmonics.
TEST(EngineRateChange, EveryChipKeepsItsPitchAndLevel) {
    struct Case {
        const char* name;
        Chip chip;
        Bytes note;
    };
    const std::vector<Case> cases = {
        {"SN76489", Chip::Sn, {0x50, 0x80, 0x50, 0x1C, 0x50, 0x90}},
        {"YM2612",
         Chip::MegaDrive,
         {0x52, 0xB0, 0x07, 0x52, 0xB4, 0xC0, 0x52, 0x30, 0x01, 0x52, 0x40, 0x00,
          0x52, 0x44, 0x7F, 0x52, 0x48, 0x7F, 0x52, 0x4C, 0x7F, 0x52, 0x50, 0x1F,
          0x52, 0x60, 0x00, 0x52, 0x70, 0x00, 0x52, 0x80, 0x0F, 0x52, 0xA4, 0x22,
          0x52, 0xA0, 0x69, 0x52, 0x28, 0xF0}},
        {"YM2151",
         Chip::Opm,
         {0x54, 0x20, 0xC7, 0x54, 0x40, 0x01, 0x54, 0x60, 0x00, 0x54, 0x68, 0x7F,
          0x54, 0x70, 0x7F, 0x54, 0x78, 0x7F, 0x54, 0x80, 0x1F, 0x54, 0xA0, 0x00,
          0x54, 0xC0, 0x00, 0x54, 0xE0, 0x0F, 0x54, 0x28, 0x4A, 0x54, 0x08, 0x78}},
        {"YM2203 SSG",
         Chip::Opn,
         {0x55, 0x00, 0x00, 0x55, 0x01, 0x01, 0x55, 0x07, 0x3E, 0x55, 0x08, 0x0F}},
    };
    auto e = std::make_unique<engine>();
    for (const Case& c : cases) {
        for (const auto& [from, to] :
             {std::pair<uint32_t, uint32_t>{0, 3}, {3, 0}, {1, 2}, {3, 4}, {4, 1}}) {
            Bytes cmds = c.note;
            waitSamples(cmds, 44100 * 2);
            cmds.push_back(0x66);
            std::vector<uint32_t> plan(12, from);
            plan.resize(24, to);
            const std::vector<int8_t> out = renderPlan(*e, makeVgm(cmds, c.chip), plan);
            const uint32_t split = 12 * engine_rates[from].frame_samples;
            const uint32_t tail = 2 * engine_rates[to].frame_samples;
            const std::vector<float> before(out.begin() + split - 4 * engine_rates[from].frame_samples,
                                            out.begin() + split);
            const std::vector<float> after(out.begin() + split, out.begin() + split + 4 * engine_rates[to].frame_samples);
            const double hzBefore = risingFrequency(before, engine_rates[from].hz);
            const double hzAfter = risingFrequency(after, engine_rates[to].hz);
            const std::string what = std::string(c.name) + " " + std::to_string(engine_rates[from].hz) +
                                     " -> " + std::to_string(engine_rates[to].hz) + " Hz";
            ASSERT_GT(hzBefore, 0.0) << what;
            EXPECT_NEAR(hzAfter, hzBefore, hzBefore * 0.003) << what;
            const auto rms = [](const std::vector<float>& x) {
                double sum = 0;
                for (float v : x)
                    sum += double{v} * v;
                return std::sqrt(sum / static_cast<double>(x.size()));
            };
            const std::vector<float> last(out.end() - tail, out.end());
            EXPECT_NEAR(rms(after), rms(before), rms(before) * 0.1) << what;
            EXPECT_NEAR(rms(last), rms(before), rms(before) * 0.1) << what;
        }
    }
}

// A tune with a chip that cannot change its rate keeps the one it started at.
TEST(EngineRateChange, ATuneWithAChipThatCannotChangeKeepsItsRate) {
    auto e = std::make_unique<engine>();
    const Bytes file = makeVgm({0x66}, Chip::Opll);
    vgm_info info;
    ASSERT_EQ(vgm_read_info(file.data(), static_cast<uint32_t>(file.size()), &info), 0);
    engine_start_at(e.get(), file.data(), &info, 0);
    EXPECT_EQ(engine_set_rate(e.get(), 1), 0);
    EXPECT_EQ(e->rate_index, 0u);
}

}  // namespace
