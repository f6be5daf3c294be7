// Drawing through the Direct3D device: the material and the ambient light that colour the
// program's particle square, the projection that sizes it, and the whole vertex pipeline (strip
// winding, culling, near-plane clipping) down to the pixels of the target.
#include "tests/unit/d3d_fixture.h"

namespace {

using kit::testing::Direct3DTest;
using kit::testing::kQuad;

// The material handle leads the device to the material, whose description is read at each draw.
TEST_F(Direct3DTest, MaterialHandleRoundTrip) {
    makeScene(64, 64);
    D3DMATERIALHANDLE handle = 0;
    ASSERT_EQ(material->GetHandle(device, &handle), D3D_OK);
    EXPECT_NE(handle, 0u);
    DWORD stored = 0;
    device->GetLightState(D3DLIGHTSTATE_MATERIAL, &stored);
    EXPECT_EQ(stored, handle);
    D3DMATERIAL back = {};
    description.emissive = {0.25f, 0.5f, 1.0f, 0};
    material->SetMaterial(&description);
    material->GetMaterial(&back);
    EXPECT_EQ(std::memcmp(&back, &description, sizeof back), 0);

    device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, FALSE);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    drawParticle(2, 1.0f, 0.5f, 0.0f);
    EXPECT_EQ(pixel(32, 32), 0xFF8000u);
    drawParticle(2, 0.2f, 0.0f, 1.0f);  // only the material changed
    EXPECT_EQ(pixel(32, 32), 0x3300FFu);
    // A second material has its own handle; an unknown handle lights as black.
    IDirect3DMaterial3* other = nullptr;
    ASSERT_EQ(d3d->CreateMaterial(&other, nullptr), D3D_OK);
    D3DMATERIALHANDLE otherHandle = 0;
    other->GetHandle(device, &otherHandle);
    EXPECT_NE(otherHandle, handle);
    other->Release();
    device->SetLightState(D3DLIGHTSTATE_MATERIAL, otherHandle);
    drawParticle(2, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(pixel(32, 32), 0u);
    device->EndScene();
}

// What is set is what is drawn with: the ambient light adds through the material's ambient colour,
// and the projection set last sizes the particle (a narrower view draws the same one larger).
TEST_F(Direct3DTest, AmbientLightAndProjectionChangeWhatIsDrawn) {
    makeScene(64, 64);
    device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, FALSE);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    description.ambient = {1.0f, 0.5f, 0.0f, 0};
    device->SetLightState(D3DLIGHTSTATE_AMBIENT, 0xFF2060A0);
    drawParticle(2, 0.0f, 0.0f, 0.5f);
    EXPECT_EQ(pixel(32, 32), 0x203080u);  // 0x20 x 1, 0x60 x 0.5, emissive 0.5
    device->SetLightState(D3DLIGHTSTATE_AMBIENT, 0);
    drawParticle(2, 0.0f, 0.0f, 0.5f);
    EXPECT_EQ(pixel(32, 32), 0x000080u);

    const Lit program = lit();
    D3DMATRIX narrow;
    Framework_SetProjectionMatrix(narrow, 0.5f, 1.0f, 1.0f, 100.0f);
    device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &narrow);
    drawParticle(2, 0.0f, 0.0f, 0.5f);
    const Lit narrowed = lit();
    EXPECT_GT(narrowed.right - narrowed.left, 3 * (program.right - program.left));
    EXPECT_EQ(narrowed.left + narrowed.right, program.left + program.right);  // about the same centre
    EXPECT_EQ(narrowed.top + narrowed.bottom, program.top + program.bottom);
    device->EndScene();
}

// The program's particle at the burst centre with size 0.7788 on a 640 by 480 target: 2 x 12.47
// pixels wide and 2 x 9.35 high around the centre. The left edge at 307.53 snaps to 307.5, a
// pixel centre that a left edge owns, so 25 by 18 pixels, each added once; size 0 draws nothing.
TEST_F(Direct3DTest, ParticleSquareThroughThePipeline) {
    makeScene(640, 480);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(drawParticle(0.0f, 1, 1, 1), D3D_OK);
    EXPECT_EQ(lit().count, 0);
    EXPECT_EQ(drawParticle(0.7788f, 1.0f / 255, 1.0f / 255, 1.0f / 255), D3D_OK);
    const Lit l = lit();
    EXPECT_EQ(l.left, 307);
    EXPECT_EQ(l.right, 331);
    EXPECT_EQ(l.top, 231);
    EXPECT_EQ(l.bottom, 248);
    EXPECT_EQ(l.count, 25 * 18);  // both strip triangles drawn: the whole rectangle
    for (int y = l.top; y <= l.bottom; ++y)
        for (int x = l.left; x <= l.right; ++x) ASSERT_EQ(pixel(x, y), 0x010101u) << x << "," << y;
    EXPECT_EQ(device->EndScene(), D3D_OK);
}

// A strip swaps the first two vertices of every odd triangle; the same vertices as a list
// (without the swap) make the second triangle counter-clockwise, and the default culling drops it.
TEST_F(Direct3DTest, StripWindingAndCulling) {
    const D3DVERTEX list[6] = {kQuad[0], kQuad[1], kQuad[2], kQuad[1], kQuad[2], kQuad[3]};
    const struct {
        D3DPRIMITIVETYPE type;
        const D3DVERTEX* vertices;
        DWORD count;
        DWORD cull;
        int expected;  // pixels of a 20 by 20 square
    } cases[] = {
        {D3DPT_TRIANGLESTRIP, kQuad, 4, D3DCULL_CCW, 400},
        {D3DPT_TRIANGLELIST, list, 6, D3DCULL_CCW, 190},  // the lower-left half, without the diagonal
        {D3DPT_TRIANGLELIST, list, 6, D3DCULL_NONE, 400},
        {D3DPT_TRIANGLESTRIP, kQuad, 4, D3DCULL_CW, 0},
    };
    // Half a side of 10.2 pixels on a 64 by 64 target: edges at 21.8 and 42.2, 20 pixel centres.
    const float size = 10.2f * 20.0f / (32.0f * 1.0007966f);
    for (const auto& c : cases) {
        release(material);
        release(viewport);
        release(device);
        release(target);
        makeScene(64, 64);
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, c.cull);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        EXPECT_EQ(drawParticle(size, 1.0f / 255, 0, 0, 0, 0, 0, c.type, c.vertices, c.count), D3D_OK);
        device->EndScene();
        const Lit l = lit();
        EXPECT_EQ(l.count, c.expected) << c.type << " cull " << c.cull;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const std::uint32_t p = pixel(x, y);
                ASSERT_TRUE(p == 0 || p == 0x010000u) << x << "," << y;
                const bool inSquare = x >= 22 && x < 42 && y >= 22 && y < 42;
                ASSERT_TRUE(p == 0 || inSquare) << x << "," << y;
            }
    }
}

// Triangles reaching behind the eye are cut at the near plane: a floor one unit below the eye,
// from behind it to far ahead, fills the lower half of the screen up to its horizon and nothing
// above; a triangle wholly behind the eye draws nothing.
TEST_F(Direct3DTest, NearPlaneClipping) {
    makeScene(64, 64);
    D3DMATRIX identity = {};
    identity._11 = identity._22 = identity._33 = identity._44 = 1;
    device->SetTransform(D3DTRANSFORMSTATE_VIEW, &identity);
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    const D3DVERTEX floor[3] = {{-50, -1, -10, 0, 1, 0, 0, 0}, {50, -1, -10, 0, 1, 0, 0, 0}, {0, -1, 90, 0, 1, 0, 0, 0}};
    const D3DVERTEX behind[3] = {{-5, -5, -3, 0, 0, 1, 0, 0}, {5, -5, -3, 0, 0, 1, 0, 0}, {0, 5, -0.5f, 0, 0, 1, 0, 0}};
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(drawParticle(1, 1.0f / 255, 0, 0, 0, 0, 0, D3DPT_TRIANGLELIST, behind, 3), D3D_OK);
    EXPECT_EQ(lit().count, 0);
    EXPECT_EQ(drawParticle(1, 1.0f / 255, 0, 0, 0, 0, 0, D3DPT_TRIANGLELIST, floor, 3), D3D_OK);
    device->EndScene();
    const Lit l = lit();
    EXPECT_GE(l.top, 32);                     // at or below the horizon
    EXPECT_EQ(l.bottom, 63);                  // down to the bottom edge
    EXPECT_EQ(pixel(32, 63), 0x010000u);      // right below the eye
    EXPECT_EQ(pixel(0, 63), 0x010000u);       // the floor is wider than the view there
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_LE(pixel(x, y), 0x010000u) << x << "," << y;
}

}  // namespace
