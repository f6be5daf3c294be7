// The framework's textures kept by name (loaded from the program's resources or from a file,
// restored per device, invalidated, destroyed) and its material and matrix helpers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backend/headless/headless.h"
#include "tests/unit/kit_fixture.h"
#include "d3d/objects.h"
#include "d3dframe.h"
#include "kitinternal.h"
#include "services/objects.h"

namespace {

namespace fs = std::filesystem;

class FrameworkTextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::testing::startHeadless();
        baseline = kit::liveObjects(nullptr);
        dd = kit::testing::createDirectDraw();
        ASSERT_NE(dd, nullptr);
        ASSERT_EQ(dd->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&d3d)), S_OK);
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.dwWidth = desc.dwHeight = 8;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
        desc.ddpfPixelFormat = {sizeof(DDPIXELFORMAT), DDPF_RGB, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0};
        ASSERT_EQ(dd->CreateSurface(&desc, &target, nullptr), DD_OK);
        ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DRGBDevice, target, &device, nullptr), D3D_OK);
    }
    void TearDown() override {
        for (const char* name : {"firework.bmp", "nosuch.bmp", path.c_str()}) Framework_DestroyTexture(name);
        if (!path.empty()) fs::remove(path);
        device->Release();
        target->Release();
        d3d->Release();
        dd->Release();
        EXPECT_EQ(kit::liveObjects(nullptr), baseline) << "objects left alive";
    }

    // A device texture's texels as the rasterizer sees them.
    static const kit::d3d::RasterTexture& texels(IDirect3DTexture2* texture) {
        return kit::d3d::Texture::from(texture)->raster();
    }
    static std::uint32_t texel(IDirect3DTexture2* texture, int x, int y) {
        const auto& t = texels(texture);
        return t.texels[y * t.width + x];
    }

    int baseline = 0;
    IDirectDraw4* dd = nullptr;
    IDirect3D3* d3d = nullptr;
    IDirectDrawSurface4* target = nullptr;
    IDirect3DDevice3* device = nullptr;
    std::string path;
};

// The program's particle texture: created by a lower-case name from the resource FIREWORK.BMP,
// made for a device, dropped and made again, then forgotten.
TEST_F(FrameworkTextureTest, RestoreInvalidateDestroyCycle) {
    ASSERT_EQ(Framework_CreateTexture("firework.bmp", 0, 0), S_OK);
    EXPECT_EQ(Framework_GetTexture("firework.bmp"), nullptr);  // no device texture yet
    ASSERT_EQ(Framework_RestoreAllTextures(device), S_OK);
    IDirect3DTexture2* texture = Framework_GetTexture("FIREWORK.BMP");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(kit::liveObjects("texture"), 1);
    EXPECT_EQ(texels(texture).width, 8);
    EXPECT_EQ(texels(texture).height, 8);
    EXPECT_EQ(texel(texture, 3, 3), 0xDCDCDCu);  // the brightest grey, 220
    EXPECT_EQ(texel(texture, 1, 0), 0x141414u);  // 20
    EXPECT_EQ(texel(texture, 7, 7), 0x040404u);  // the nearly black border

    // The same name in another case is the same texture.
    EXPECT_EQ(Framework_CreateTexture("Firework.BMP", 0, 0), S_OK);
    Framework_RestoreAllTextures(device);
    EXPECT_EQ(kit::liveObjects("texture"), 1);

    EXPECT_EQ(Framework_InvalidateAllTextures(), S_OK);
    EXPECT_EQ(Framework_GetTexture("firework.bmp"), nullptr);
    EXPECT_EQ(kit::liveObjects("texture"), 0);
    ASSERT_EQ(Framework_RestoreAllTextures(device), S_OK);
    ASSERT_NE(Framework_GetTexture("firework.bmp"), nullptr);
    EXPECT_EQ(texel(Framework_GetTexture("firework.bmp"), 3, 3), 0xDCDCDCu);

    // A device that still has the texture set keeps it alive past its destruction by name.
    device->SetTexture(0, Framework_GetTexture("firework.bmp"));
    EXPECT_EQ(Framework_DestroyTexture("firework.bmp"), S_OK);
    EXPECT_EQ(Framework_GetTexture("firework.bmp"), nullptr);
    EXPECT_EQ(kit::liveObjects("texture"), 1);
    device->SetTexture(0, nullptr);
    EXPECT_EQ(kit::liveObjects("texture"), 0);
    Framework_RestoreAllTextures(device);
    EXPECT_EQ(Framework_GetTexture("firework.bmp"), nullptr);
    EXPECT_EQ(Framework_DestroyTexture("firework.bmp"), E_FAIL);
}

TEST_F(FrameworkTextureTest, MissingImageFails) {
    EXPECT_EQ(Framework_CreateTexture("nosuch.bmp", 0, 0), E_FAIL);
    Framework_RestoreAllTextures(device);
    EXPECT_EQ(Framework_GetTexture("nosuch.bmp"), nullptr);
    EXPECT_EQ(Framework_CreateTexture(nullptr, 0, 0), E_INVALIDARG);
    EXPECT_EQ(Framework_GetTexture(nullptr), nullptr);
}

// Without such a resource the name is a file; sides that are not powers of two are resampled.
TEST_F(FrameworkTextureTest, LoadsFromFileAndResamplesToPowersOfTwo) {
    path = (fs::temp_directory_path() / ("quill-texture-" + std::to_string(::getpid()) + ".bmp")).string();
    const int w = 3, h = 2, rowBytes = 12;  // 9 bytes of pixels padded to 4
    std::vector<unsigned char> bmp(54 + rowBytes * h, 0);
    const auto put32 = [&](int at, std::uint32_t v) { std::memcpy(&bmp[at], &v, 4); };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, static_cast<std::uint32_t>(bmp.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    bmp[26] = 1;
    bmp[28] = 24;
    const std::uint32_t colours[2][3] = {{0x102030, 0x405060, 0x708090}, {0xA0B0C0, 0xD0E0F0, 0x010203}};
    for (int y = 0; y < h; ++y)  // bottom row first, blue green red
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &bmp[54 + (h - 1 - y) * rowBytes + 3 * x];
            p[0] = colours[y][x] & 0xFF;
            p[1] = (colours[y][x] >> 8) & 0xFF;
            p[2] = (colours[y][x] >> 16) & 0xFF;
        }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), bmp.size());

    ASSERT_EQ(Framework_CreateTexture(path.c_str(), 0, 0), S_OK);
    ASSERT_EQ(Framework_RestoreAllTextures(device), S_OK);
    IDirect3DTexture2* texture = Framework_GetTexture(path.c_str());
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texels(texture).width, 4);
    ASSERT_EQ(texels(texture).height, 2);
    const int columns[4] = {0, 0, 1, 2};  // nearest source column of each texel
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(texel(texture, x, y), colours[y][columns[x]]) << x << "," << y;
}

// ---- helpers ------------------------------------------------------------------------------------------

TEST(FrameworkHelpers, InitMaterial) {
    D3DMATERIAL m;
    std::memset(&m, 0xAB, sizeof m);
    Framework_InitMaterial(m, 0.25f, 0.5f, 1.0f);
    EXPECT_EQ(m.dwSize, sizeof(D3DMATERIAL));
    EXPECT_EQ(m.diffuse.r, 0.25f);
    EXPECT_EQ(m.diffuse.g, 0.5f);
    EXPECT_EQ(m.diffuse.b, 1.0f);
    EXPECT_EQ(m.diffuse.a, 0.0f);
    EXPECT_EQ(std::memcmp(&m.ambient, &m.diffuse, sizeof m.ambient), 0);
    EXPECT_EQ(m.emissive.r + m.emissive.g + m.emissive.b + m.emissive.a, 0.0f);
    EXPECT_EQ(m.specular.r + m.power, 0.0f);
    EXPECT_EQ(m.hTexture, 0u);
    EXPECT_EQ(m.dwRampSize, 16u);
}

std::vector<float> Elements(const D3DMATRIX& m) {
    std::vector<float> v(16);
    std::memcpy(v.data(), &m, sizeof m);
    return v;
}

TEST(FrameworkHelpers, ViewMatrix) {
    // The program's camera: its up vector lies along the view, so the world's y axis is used.
    D3DMATRIX m;
    ASSERT_EQ(Framework_SetViewMatrix(m, {0, 0, -20}, {0, 0, 0}, {0, 0, 1}), S_OK);
    EXPECT_EQ(Elements(m), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 20, 1}));
    // Looking along +x from the origin with y up: world x becomes view z, world z becomes view -x.
    ASSERT_EQ(Framework_SetViewMatrix(m, {0, 0, 0}, {5, 0, 0}, {0, 3, 0}), S_OK);
    EXPECT_EQ(Elements(m), (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1}));
    // Looking straight down y with a y up vector falls back to the z axis.
    ASSERT_EQ(Framework_SetViewMatrix(m, {0, 10, 0}, {0, 0, 0}, {0, 1, 0}), S_OK);
    EXPECT_EQ(m._43, 10.0f);
    EXPECT_EQ(Framework_SetViewMatrix(m, {1, 2, 3}, {1, 2, 3}, {0, 1, 0}), E_INVALIDARG);
}

TEST(FrameworkHelpers, ProjectionMatrix) {
    D3DMATRIX m;
    ASSERT_EQ(Framework_SetProjectionMatrix(m, 1.57f, 1.0f, 1.0f, 100.0f), S_OK);
    EXPECT_NEAR(m._11, 1.0007966f, 1e-6);
    EXPECT_EQ(m._22, m._11);
    EXPECT_NEAR(m._33, 1.0101010f, 1e-6);
    EXPECT_EQ(m._34, 1.0f);
    EXPECT_NEAR(m._43, -1.0101010f, 1e-6);
    const std::vector<float> e = Elements(m);
    int nonZero = 0;
    for (float v : e) nonZero += v != 0.0f;
    EXPECT_EQ(nonZero, 5);
    const struct {
        float fov, aspect, nearPlane, farPlane;
    } degenerate[] = {{1.57f, 1, 100, 1}, {1.57f, 1, 5, 5}, {0.0f, 1, 1, 100}, {1.57f, 1, 0, 100}, {1.57f, 0, 1, 100}};
    for (const auto& d : degenerate) {
        D3DMATRIX untouched = m;
        EXPECT_EQ(Framework_SetProjectionMatrix(untouched, d.fov, d.aspect, d.nearPlane, d.farPlane), E_INVALIDARG);
        EXPECT_EQ(Elements(untouched), e);
    }
}

}  // namespace
