// Textures kept by name: the image is read once (from the program's resources, or else from a file
// of that name) and kept; device textures are made from it for each device and thrown away when
// the device goes, so that a new device can have them again.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

#include "d3dframe.h"
#include "kitinternal.h"

namespace {

constexpr int kMaxTextures = 8;
constexpr std::size_t kMaxName = 64;  // with the terminator

struct KeptTexture {
    bool used = false;
    char name[kMaxName] = {};
    int width = 0;  // powers of two, as the device textures need
    int height = 0;
    std::vector<std::uint32_t> image;  // XRGB, rows top first
    IDirect3DTexture2* device = nullptr;
};

KeptTexture kept[kMaxTextures];

bool sameName(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

KeptTexture* find(const char* name) {
    if (name == nullptr) return nullptr;
    for (KeptTexture& t : kept)
        if (t.used && sameName(t.name, name)) return &t;
    return nullptr;
}

// The smallest power of two that holds n, at most the largest texture side.
int textureSide(int n) {
    int side = 1;
    while (side < n && side < 1024) side *= 2;
    return side;
}

void releaseDeviceTexture(KeptTexture& t) {
    if (t.device != nullptr) t.device->Release();
    t.device = nullptr;
}

// Reads the bitmap through GDI and resamples it (nearest texel) to power-of-two sides.
bool loadImage(const char* name, KeptTexture* t) {
    HANDLE bitmap = LoadImageA(GetModuleHandleA(nullptr), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    if (bitmap == nullptr) bitmap = LoadImageA(nullptr, name, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    if (bitmap == nullptr) return false;
    BITMAP info{};
    const bool described = GetObjectA(bitmap, sizeof info, &info) != 0 && info.bmWidth > 0 && info.bmHeight != 0;
    HDC dc = described ? CreateCompatibleDC(nullptr) : nullptr;
    if (dc == nullptr) {
        DeleteObject(static_cast<HGDIOBJ>(bitmap));
        return false;
    }
    const int width = info.bmWidth, height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    HGDIOBJ previous = SelectObject(dc, static_cast<HGDIOBJ>(bitmap));
    t->width = textureSide(width);
    t->height = textureSide(height);
    t->image.assign(static_cast<std::size_t>(t->width) * t->height, 0);
    for (int y = 0; y < t->height; ++y)
        for (int x = 0; x < t->width; ++x) {
            const COLORREF c = GetPixel(dc, x * width / t->width, y * height / t->height);
            t->image[static_cast<std::size_t>(y) * t->width + x] =
                (std::uint32_t{GetRValue(c)} << 16) | (std::uint32_t{GetGValue(c)} << 8) | GetBValue(c);
        }
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(static_cast<HGDIOBJ>(bitmap));
    return true;
}

}  // namespace

HRESULT Framework_CreateTexture(const char* name, DWORD, DWORD) {
    if (name == nullptr || *name == '\0' || std::strlen(name) >= kMaxName) return E_INVALIDARG;
    if (find(name) != nullptr) return S_OK;
    KeptTexture* slot = nullptr;
    for (KeptTexture& t : kept)
        if (!t.used) {
            slot = &t;
            break;
        }
    if (slot == nullptr) return E_OUTOFMEMORY;
    if (!loadImage(name, slot)) {
        slot->image.clear();
        return E_FAIL;
    }
    slot->used = true;
    std::strcpy(slot->name, name);
    return S_OK;
}

HRESULT Framework_RestoreAllTextures(IDirect3DDevice3* device) {
    if (device == nullptr) return E_INVALIDARG;
    HRESULT result = S_OK;
    for (KeptTexture& t : kept) {
        if (!t.used) continue;
        releaseDeviceTexture(t);
        t.device = kit::createTexture(t.image.data(), t.width, t.height);
        if (t.device == nullptr) result = E_FAIL;
    }
    return result;
}

HRESULT Framework_InvalidateAllTextures() {
    for (KeptTexture& t : kept) releaseDeviceTexture(t);
    return S_OK;
}

IDirect3DTexture2* Framework_GetTexture(const char* name) {
    KeptTexture* t = find(name);
    return t != nullptr ? t->device : nullptr;
}

HRESULT Framework_DestroyTexture(const char* name) {
    KeptTexture* t = find(name);
    if (t == nullptr) return E_FAIL;
    releaseDeviceTexture(*t);
    *t = KeptTexture{};
    return S_OK;
}
