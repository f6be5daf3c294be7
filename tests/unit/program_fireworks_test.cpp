// The firework's numbers: the generator, the spawn, both phases of the step and the restart.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/scene.h"

namespace {

void resetBurst() {
    srand(1);
    burstStartTime = 0.0f;
    for (Particle& p : FireworkBurst) p = Particle{};
}

}  // namespace

TEST(Fireworks, GeneratorStartsFromStateOneWithTheKnownSequence) {
    srand(1);
    const int expected[14] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464, 5705, 28145, 23281, 16827};
    for (int e : expected) EXPECT_EQ(rand(), e);
}

TEST(Fireworks, FirstSpawnDrawsFourteenNumbersInItsOrder) {
    srand(1);
    Particle p = SpawnParticle(2, 4.0f, D3DVECTOR{0, 0, 0}, D3DVECTOR{0, 30, 0});
    // This run's first particle: dz, dy, dx from the pairs (41, 18467), (6334, 26500), (19169, 15724),
    // the jitter from the next three pairs and the lifetime from the last.
    EXPECT_NEAR(p.burstVelocity.x, 3.41129, 1e-4);
    EXPECT_NEAR(p.burstVelocity.y, 8.06502, 1e-4);
    EXPECT_NEAR(p.burstVelocity.z, -20.35001, 1e-4);
    EXPECT_NEAR(p.lifetime, 4.19697, 1e-4);
    EXPECT_EQ(p.kind, 2);
    EXPECT_EQ(p.size, 0.0f);
    EXPECT_EQ(p.age, 0.0f);
    EXPECT_FLOAT_EQ(p.colour.red, 0.6f);
    EXPECT_FLOAT_EQ(p.colour.blue, 0.1f);
    EXPECT_EQ(rand(), 9961) << "exactly 14 draws";
}

TEST(Fireworks, BurstPhaseValuesAtTheBurstMomentAndAtTheEndOfLife) {
    resetBurst();
    SetupFireworks(nullptr);
    burstStartTime = 100.0f;
    StepFireworks(nullptr, 100.0f);  // t exactly 0: burst phase
    for (const Particle& p : FireworkBurst) {
        EXPECT_EQ(p.position.x, p.burstCentre.x);
        EXPECT_EQ(p.position.y, p.burstCentre.y);
        EXPECT_NEAR(p.size, 0.7788, 1e-4);
        EXPECT_EQ(p.colour.red, 1.0f);
        EXPECT_NEAR(p.colour.green, 0.8607, 1e-4);
        EXPECT_NEAR(p.colour.blue, 0.3679, 1e-4);
    }
    // A particle whose age comes out exactly 1.0 is not finished.
    Particle& p = FireworkBurst[0];
    p.lifetime = 4.0f;
    burstStartTime = 96.0f;
    StepFireworks(nullptr, 100.0f);
    EXPECT_EQ(p.age, 1.0f);
    EXPECT_NEAR(p.size, 0.1054, 1e-4);
    EXPECT_NEAR(p.colour.green, 0.2592, 1e-4);
    EXPECT_NEAR(p.colour.blue, 0.000123, 1e-6);
}

TEST(Fireworks, TheBurstSinksUnderGravity) {
    resetBurst();
    SetupFireworks(nullptr);
    burstStartTime = 100.0f;
    auto meanY = [] {
        double sum = 0;
        for (const Particle& p : FireworkBurst) sum += p.position.y;
        return sum / BurstSize;
    };
    StepFireworks(nullptr, 101.0f);
    double at1 = meanY();
    StepFireworks(nullptr, 103.0f);
    double at3 = meanY();
    StepFireworks(nullptr, 104.5f);
    EXPECT_LT(at3, at1);
    EXPECT_LT(meanY(), at3);
    // The steady fall: 9.8 / 1.8 units a second once the drag has taken the burst's speed.
    EXPECT_NEAR((at3 - meanY()) / 1.5, 9.8 / 1.8, 0.3);
}

TEST(Fireworks, RisePhaseMovesAlongThePathWithoutChangingColourOrSize) {
    resetBurst();
    SetupFireworks(nullptr);
    burstStartTime = 10.0f;
    StepFireworks(nullptr, 9.5f);  // t = -0.5
    for (const Particle& p : FireworkBurst) {
        EXPECT_EQ(p.size, 0.0f);
        EXPECT_EQ(p.age, 0.0f);
        EXPECT_FLOAT_EQ(p.colour.green, 0.6f);
        // Up to 0.1 s behind the head of the path at -0.5 s: y from -12 down to -12 - 2.
        EXPECT_LE(p.position.y, -10.0f + 1e-4f);
        EXPECT_GE(p.position.y, -12.0f - 1e-4f);
        EXPECT_EQ(p.position.x, 0.0f);
    }
    EXPECT_EQ(burstStartTime, 10.0f);
}

TEST(Fireworks, RestartComesInTheStepWhereEveryParticleHasFinished) {
    resetBurst();
    SetupFireworks(nullptr);
    // The first step sees the clock since start: far past every lifetime, so the burst restarts at once.
    StepFireworks(nullptr, 60.0f);
    EXPECT_EQ(burstStartTime, 61.0f);
    float slant = FireworkBurst[0].riseVelocity.x;
    EXPECT_GE(slant, -20.0f);
    EXPECT_LE(slant, 20.0f);
    for (int i = 0; i < BurstSize; ++i) {
        EXPECT_EQ(FireworkBurst[i].riseVelocity.x, slant) << "one slant for the whole burst";
        EXPECT_EQ(FireworkBurst[i].kind, i % 3);
        EXPECT_EQ(FireworkBurst[i].size, 0.0f);
    }
    // Just before the longest lifetime ends no restart happens; just after, it does.
    float longest = 0.0f;
    for (const Particle& p : FireworkBurst) longest = std::max(longest, p.lifetime);
    EXPECT_LE(longest, 5.0f);
    StepFireworks(nullptr, 61.0f + longest - 0.01f);
    EXPECT_EQ(burstStartTime, 61.0f);
    StepFireworks(nullptr, 61.0f + longest + 0.01f);
    EXPECT_FLOAT_EQ(burstStartTime, 61.0f + longest + 0.01f + 1.0f);
}

TEST(Fireworks, AcceptDeviceNeedsOneInBothBlendCaps) {
    const struct {
        DWORD src, dest;
        HRESULT expected;
    } cases[] = {
        {D3DPBLENDCAPS_ONE, D3DPBLENDCAPS_ONE, S_OK},
        {D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_ZERO, D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCALPHA, S_OK},
        {D3DPBLENDCAPS_ONE, D3DPBLENDCAPS_ZERO, E_FAIL},
        {D3DPBLENDCAPS_ZERO, D3DPBLENDCAPS_ONE, E_FAIL},
        {0, 0, E_FAIL},
    };
    for (auto& c : cases) {
        D3DDEVICEDESC desc = {};
        desc.dpcTriCaps.dwSrcBlendCaps = c.src;
        desc.dpcTriCaps.dwDestBlendCaps = c.dest;
        EXPECT_EQ(AcceptDevice(nullptr, &desc), c.expected) << c.src << " " << c.dest;
    }
}

TEST(Fireworks, SetupSceneDeviceRefusesAMissingDeviceOrViewport) {
    EXPECT_EQ(SetupSceneDevice(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(SetupSceneDevice(reinterpret_cast<IDirect3DDevice3*>(1), nullptr), E_INVALIDARG)
        << "the viewport is tested before the device is touched";
    EXPECT_EQ(sceneMaterial, nullptr);
}
