// Fuzz target: any file through LoadImageA with LR_LOADFROMFILE, at its own size and stretched,
// and then as the program uses a picture file: loaded into a surface and reloaded into another.
#include <cstdint>
#include <cstdlib>

#include "backend/backend.h"
#include "fuzz/fuzz_input.h"
#include "surfaces/surfaces.h"
#include "windows.h"

namespace {

IDirectDraw4* directDraw() {
    static IDirectDraw4* made = [] {
        kit::selectBackend("headless");
        if (!kit::backend().init()) std::abort();
        IDirectDraw* first = nullptr;
        IDirectDraw4* result = nullptr;
        if (DirectDrawCreate(nullptr, &first, nullptr) != DD_OK) std::abort();
        if (first->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&result)) != DD_OK) std::abort();
        first->Release();
        return result;
    }();
    return made;
}

IDirectDrawSurface4* smallSurface() {
    static IDirectDrawSurface4* made = [] {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
        desc.dwWidth = 24;
        desc.dwHeight = 17;
        IDirectDrawSurface4* surface = nullptr;
        if (directDraw()->CreateSurface(&desc, &surface, nullptr) != DD_OK) std::abort();
        return surface;
    }();
    return made;
}

// Bigger pictures are decoded and measured, but not copied around again: that only costs time.
constexpr long kCopyPixels = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeInput(data, size, "picture.bmp");
    HBITMAP image = static_cast<HBITMAP>(
        LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    if (image == nullptr) return 0;
    BITMAP bm = {};
    if (GetObjectA(image, sizeof bm, &bm) == 0 || bm.bmWidth <= 0 || bm.bmHeight <= 0) std::abort();
    DeleteObject(image);
    if (static_cast<long>(bm.bmWidth) * bm.bmHeight > kCopyPixels) return 0;

    // A requested size that the input picks, within a small range.
    const int width = 1 + static_cast<int>(size % 37), height = 1 + static_cast<int>((size / 37) % 29);
    HBITMAP stretched =
        static_cast<HBITMAP>(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, width, height, LR_LOADFROMFILE));
    if (stretched == nullptr) std::abort();  // it decoded a moment ago
    BITMAP sbm = {};
    if (GetObjectA(stretched, sizeof sbm, &sbm) == 0 || sbm.bmWidth != width || sbm.bmHeight != height) std::abort();
    DeleteObject(stretched);

    IDirectDrawSurface4* surface = LoadBitmapSurface(directDraw(), path.c_str(), 0, 0);
    if (surface == nullptr) std::abort();
    SetSurfaceColourKey(surface, RGB(0, 255, 0));
    surface->Release();
    if (ReloadBitmapSurface(smallSurface(), path.c_str()) != DD_OK) std::abort();
    return 0;
}
