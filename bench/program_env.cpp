// The program's own environment on the headless backend, built the way its shell builds it: the
// firework set up, a framework object initialised with the software device (full screen in a
// display mode, or in a window whose client area is the wanted size), the scene's device state
// and the canvas. Frames are kept in memory only: no PNG, no trace, no music.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "backend/backend.h"
#include "backend/headless/headless.h"
#include "bench/bench.h"
#include "d3d/objects.h"
#include "kitinternal.h"
#include "scene/scene.h"
#include "services/trace.h"
#include "shell/app.h"

namespace bench {
namespace {

const Setup* current = nullptr;
HWND window = nullptr;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "quill_bench: %s\n", what);
    std::exit(1);
}

// The intro reads its text page from the current folder; the build puts it beside this program.
void enterDataFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists("Pelmora.dat", ec)) return;
    const fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
    if (ec || chdir(dir.c_str()) != 0 || !fs::exists("Pelmora.dat", ec))
        std::fprintf(stderr, "quill_bench: no Pelmora.dat here or beside the program: the text pages are blank\n");
}

void startOnce() {
    static bool started = false;
    if (started) return;
    started = true;
    enterDataFolder();
    kit::selectBackend("headless");
    kit::headless::HeadlessConfig config;
    config.scenario = "";  // no input, no prompts answered: nothing is asked
    config.maxFrames = 1000000000;
    config.wavPath = "";
    kit::headless::configure(config);
    kit::setTraceOutput("");
    if (!kit::backend().init()) fail("the headless backend does not start");

    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "Bench Window";
    RegisterClassA(&wc);
    if (FAILED(Framework_EnumerateDevices(AcceptDevice))) fail("no device");
    if (FAILED(Framework_SelectSoftwareDevice(FRAMEWORK_NO_HARDWARE))) fail("no software device");

    // The burst of a fixed run of the generator, 0.6 s after it opened: spread out, still bright.
    srand(1);
    SetupFireworks(nullptr);
    burstStartTime = 0.0f;
    StepFireworks(nullptr, 0.6f);
    framesMoving = 0;
    singleStep = 0;
}

void stopCurrent() {
    if (frameworkObject == nullptr) return;
    ReleaseSceneDevice(frameworkObject->device, frameworkObject->viewport);
    if (CanvasSurface != nullptr) {
        CanvasSurface->Release();
        CanvasSurface = nullptr;
    }
    delete frameworkObject;
    frameworkObject = nullptr;
    DestroyWindow(window);
    window = nullptr;
    current = nullptr;
}

}  // namespace

void useSetup(const Setup& setup) {
    if (current == &setup) return;
    startOnce();
    stopCurrent();

    // The headless frame is 8, 31, 8 and 8 pixels around the client area.
    const int outerW = setup.windowed ? setup.width + 16 : 640, outerH = setup.windowed ? setup.height + 39 : 480;
    window = CreateWindowExA(0, "Bench Window", "bench", WS_OVERLAPPEDWINDOW, 0, 0, outerW, outerH, nullptr, nullptr,
                             nullptr, nullptr);
    if (window == nullptr) fail("no window");
    DriverRecord* driver = nullptr;
    DeviceRecord* device = nullptr;
    if (FAILED(Framework_GetSelectedDevice(&driver, &device))) fail("no device selected");
    DisplayModeRecord* mode = nullptr;
    for (DWORD i = 0; i < device->modeCount; ++i)
        if (std::strcmp(device->modes[i].name, setup.name) == 0) mode = &device->modes[i];
    if (!setup.windowed && mode == nullptr) fail("the device has no such display mode");

    windowed = setup.windowed ? 1 : 0;
    frameworkObject = new FrameworkObject;
    const DWORD flags = FRAMEWORK_BACKBUFFER | (setup.windowed ? 0 : FRAMEWORK_FULLSCREEN);
    if (FAILED(frameworkObject->Initialize(window, driver, device, mode, flags))) fail("the environment does not start");
    if (frameworkObject->renderRect.right != setup.width || frameworkObject->renderRect.bottom != setup.height)
        fail("the render target has another size");
    if (FAILED(SetupSceneDevice(frameworkObject->device, frameworkObject->viewport))) fail("no scene device");
    if (!BuildCanvas()) fail("no canvas");
    ready = 1;
    active = 1;
    current = &setup;
}

void resetTextWindow() {
    // The frame adds 0.06 to the phase, so the wobble comes out at its top (20 pixels); with the
    // window 50 pixels up it spans 220 rows from the page's 160.
    static const TextScrollerState fixed = {std::acos(0.0) - 0.06, 20.0, 50, 2, 0, 300, 0};
    TextScroller = fixed;
}

void textWindowRects(RECT* dest, RECT* source) {
    resetTextWindow();
    UpdateTextScroller();
    TextWindowRects(frameworkObject->renderRect.right, dest, source);
    resetTextWindow();
}

namespace {

// p * world * view * projection, then onto the viewport as the device maps clip space.
void place(const D3DMATRIX& m, float x, float y, float width, float height, float* sx, float* sy) {
    const float cx = x * m._11 + y * m._21 + m._41;
    const float cy = x * m._12 + y * m._22 + m._42;
    const float cw = x * m._14 + y * m._24 + m._44;
    *sx = (1.0f + cx / cw) * width * 0.5f;
    *sy = (1.0f - cy / cw) * height * 0.5f;
}

D3DMATRIX times(const D3DMATRIX& a, const D3DMATRIX& b) {
    float x[16], y[16], z[16];
    std::memcpy(x, &a, sizeof x);
    std::memcpy(y, &b, sizeof y);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            z[4 * i + j] = x[4 * i] * y[j] + x[4 * i + 1] * y[4 + j] + x[4 * i + 2] * y[8 + j] + x[4 * i + 3] * y[12 + j];
    D3DMATRIX r;
    std::memcpy(&r, z, sizeof r);
    return r;
}

std::uint8_t toByte(float c) { return static_cast<std::uint8_t>(std::lround(std::fmin(std::fmax(c, 0.0f), 1.0f) * 255.0f)); }

}  // namespace

int burstQuads(Quad* out, int max) {
    IDirect3DDevice3* device = frameworkObject->device;
    D3DMATRIX view, projection;
    device->GetTransform(D3DTRANSFORMSTATE_VIEW, &view);
    device->GetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection);
    const D3DMATRIX viewProjection = times(view, projection);
    const float width = static_cast<float>(frameworkObject->renderRect.right);
    const float height = static_cast<float>(frameworkObject->renderRect.bottom);
    int n = 0;
    for (const Particle& p : FireworkBurst) {
        if (p.age > 1.0f || n == max) continue;
        D3DMATRIX world = {};
        world._11 = world._22 = p.size;
        world._33 = world._44 = 1.0f;
        world._41 = p.position.x;
        world._42 = p.position.y;
        world._43 = p.position.z;
        const D3DMATRIX m = times(world, viewProjection);
        Quad& q = out[n++];
        for (int k = 0; k < 4; ++k) {
            place(m, ParticleQuad[k].x, ParticleQuad[k].y, width, height, &q.x[k], &q.y[k]);
            q.u[k] = ParticleQuad[k].tu;
            q.v[k] = ParticleQuad[k].tv;
        }
        q.red = toByte(p.colour.red);
        q.green = toByte(p.colour.green);
        q.blue = toByte(p.colour.blue);
    }
    return n;
}

double burstPixels() {
    Quad quads[BurstSize];
    const int n = burstQuads(quads, BurstSize);
    double pixels = 0;
    for (int i = 0; i < n; ++i) {
        const Quad& q = quads[i];
        // A parallelogram: the cross product of two sides.
        pixels += std::fabs((q.x[1] - q.x[0]) * (q.y[2] - q.y[0]) - (q.y[1] - q.y[0]) * (q.x[2] - q.x[0]));
    }
    return pixels;
}

const std::uint32_t* particleTexels(int* width, int* height) {
    const kit::d3d::Texture* texture = kit::d3d::Texture::from(Framework_GetTexture("firework.bmp"));
    if (texture == nullptr) fail("no particle texture");
    *width = texture->raster().width;
    *height = texture->raster().height;
    return texture->raster().texels;
}

void canvasPixels(const void** pixels, int* width, int* height, int* pitch) {
    kit::PixelBuffer buffer;
    if (!kit::drawableSurface(CanvasSurface, &buffer)) fail("the canvas is lost");
    *pixels = buffer.pixels;
    *width = buffer.width;
    *height = buffer.height;
    *pitch = buffer.pitch;
}

}  // namespace bench
