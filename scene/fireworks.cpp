// The firework burst: 100 particles that rise unseen along a rocket's path, fly apart from the
// burst centre under drag and gravity, turn from white-yellow to red while they shrink, and are
// spawned again once every one of them has finished. All in 32-bit floats, in this order.
#include "resource.h"
#include "scene/scene.h"

Particle FireworkBurst[BurstSize];
float burstStartTime = 0.0f;
D3DVERTEX ParticleQuad[4];

float CentredRandom() {
    float a = static_cast<float>(rand());
    float b = static_cast<float>(rand());
    return (a - b) * 1.5259255e-05f;
}

Particle SpawnParticle(int kind, float lifetimeScale, D3DVECTOR burstCentre, D3DVECTOR riseVelocity) {
    Particle p = {};
    float dz = CentredRandom();
    float dy = CentredRandom();
    float dx = CentredRandom();
    float len = std::sqrt((dx * dx + dy * dy) + dz * dz);
    float jz = CentredRandom();
    float jy = CentredRandom();
    float jx = CentredRandom();
    p.burstVelocity.x = (jx + riseVelocity.x) + (dx / len) * 30.0f;
    p.burstVelocity.y = (jy + riseVelocity.y) + (dy / len) * 30.0f;
    p.burstVelocity.z = (jz + riseVelocity.z) + (dz / len) * 30.0f;
    float dl = CentredRandom();
    p.lifetime = (1.0f - dl * -0.5f) * lifetimeScale;
    p.colour = {0.6f, 0.6f, 0.1f};
    p.age = 0.0f;
    p.size = 0.0f;
    p.kind = static_cast<short>(kind);
    p.burstCentre = burstCentre;
    p.riseVelocity = riseVelocity;
    p.position = burstCentre;  // not drawn (size 0) until its first step places it
    return p;
}

HRESULT SetupFireworks(HWND) {
    for (int i = 0; i < BurstSize; ++i)
        FireworkBurst[i] = SpawnParticle(i % 3, 4.0f, D3DVECTOR{0.0f, 0.0f, 0.0f}, D3DVECTOR{0.0f, 30.0f, 0.0f});
    ParticleQuad[0] = {-1.0f, -1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f};
    ParticleQuad[1] = {-1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    ParticleQuad[2] = {1.0f, -1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    ParticleQuad[3] = {1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f};
    Framework_CreateTexture(ParticleTexture, 0, 0);
    return S_OK;
}

namespace {

void RiseStep(Particle& p, float t) {
    float u = static_cast<float>(rand()) * 3.0518509e-05f * 0.1f;
    float s = t - u;
    p.position.x = ((s * p.riseVelocity.x) * 0.6666667f) + p.burstCentre.x;
    p.position.y = ((s * p.riseVelocity.y) * 0.6666667f) + p.burstCentre.y;
    p.position.z = ((s * p.riseVelocity.z) * 0.6666667f) + p.burstCentre.z;
}

void BurstStep(Particle& p, float t) {
    float e = std::exp(-1.8f * t);
    float k = (1.0f - e) * 0.308642f;
    p.position.x = p.burstCentre.x + (1.8f * p.burstVelocity.x) * k;
    p.position.y = (p.burstCentre.y + (-9.8f * t) * 0.5555556f) + (1.8f * p.burstVelocity.y - 9.8f) * k;
    p.position.z = p.burstCentre.z + (1.8f * p.burstVelocity.z) * k;
    p.age = t / p.lifetime;
    float q = p.age - -0.5f;  // minus a negative: the curves peak before the burst's start, not a typo
    float q2 = q * q;
    p.colour.red = std::exp(-0.0f * q2);  // a rate of zero (red stays full), in its siblings' form
    p.colour.green = std::exp(-0.6f * q2);
    p.colour.blue = std::exp(-4.0f * q2);
    p.size = std::exp(-1.0f * q2);
}

}  // namespace

HRESULT StepFireworks(IDirect3DDevice3*, float time) {
    float t = time - burstStartTime;
    int finished = 0;
    for (Particle& p : FireworkBurst) {
        if (t < 0.0f) {
            RiseStep(p, t);
        } else {
            BurstStep(p, t);
            if (p.age > 1.0f) ++finished;
        }
    }
    if (finished == BurstSize) {
        burstStartTime = time - -1.0f;  // a second from now: the rise comes first; not a typo
        float slant = CentredRandom() * 40.0f;
        for (int i = 0; i < BurstSize; ++i)
            FireworkBurst[i] =
                SpawnParticle(i % 3, 4.0f, D3DVECTOR{0.0f, 0.0f, 0.0f}, D3DVECTOR{slant, 30.0f, 0.0f});
    }
    return S_OK;
}
