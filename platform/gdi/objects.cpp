// GDI object lifetime: memory and buffer DCs, selecting bitmaps, deleting, GetObjectA. Handles
// are checked against the set of live objects before use.
#include <mutex>
#include <unordered_set>

#include "gdi/gdi_objects.h"
#include "services/objects.h"

namespace kit::gdi {
namespace {

struct Registry {
    std::mutex lock;
    std::unordered_set<const void*> live;
};
Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

Bitmap* defaultBitmap() {
    // Like Windows' default: a 1 by 1 monochrome bitmap shared by every new memory DC.
    static Bitmap bitmap = [] {
        Bitmap b;
        b.width = b.height = 1;
        b.bitsPerPixel = 1;
        b.pixels.assign(1, 0);
        b.stock = true;
        return b;
    }();
    return &bitmap;
}

void registerObject(Object* object) {
    std::lock_guard<std::mutex> hold(registry().lock);
    registry().live.insert(object);
}

void unregisterObject(Object* object) {
    std::lock_guard<std::mutex> hold(registry().lock);
    registry().live.erase(object);
}

Object* findObject(const void* handle) {
    if (!handle) return nullptr;
    if (handle == defaultBitmap()) return defaultBitmap();
    std::lock_guard<std::mutex> hold(registry().lock);
    // Only a pointer found in the set is ever dereferenced.
    return registry().live.count(handle) ? static_cast<Object*>(const_cast<void*>(handle)) : nullptr;
}

Bitmap* toBitmap(const void* handle) {
    Object* o = findObject(handle);
    return o && o->kind == Kind::Bitmap ? static_cast<Bitmap*>(o) : nullptr;
}

Dc* toDc(const void* handle) {
    Object* o = findObject(handle);
    return o && o->kind == Kind::Dc ? static_cast<Dc*>(o) : nullptr;
}

HBITMAP adoptBitmap(Bitmap* bitmap) {
    registerObject(bitmap);
    countObject("bitmap", +1);
    return handleOf(bitmap);
}

}  // namespace kit::gdi

using namespace kit::gdi;

namespace kit {

HDC createBufferDC(const PixelBuffer& buffer) {
    auto* dc = new Dc;
    dc->memory = false;
    dc->buffer = buffer;
    registerObject(dc);
    countObject("dc", +1);
    return dcHandleOf(dc);
}

void releaseBufferDC(HDC handle) {
    Dc* dc = toDc(handle);
    if (!dc || dc->memory) return;
    unregisterObject(dc);
    countObject("dc", -1);
    delete dc;
}

}  // namespace kit

HDC CreateCompatibleDC(HDC reference) {
    if (reference && !toDc(reference)) return nullptr;
    auto* dc = new Dc;
    dc->selected = defaultBitmap();
    registerObject(dc);
    kit::countObject("dc", +1);
    return dcHandleOf(dc);
}

BOOL DeleteDC(HDC handle) {
    Dc* dc = toDc(handle);
    // A surface's DC goes back through the surface (ReleaseDC), never through DeleteDC.
    if (!dc || !dc->memory) return FALSE;
    if (dc->selected) dc->selected->selectedIn = nullptr;
    unregisterObject(dc);
    kit::countObject("dc", -1);
    delete dc;
    return TRUE;
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
    Dc* dc = toDc(handle);
    Bitmap* bitmap = toBitmap(object);
    // Only bitmaps, only into memory DCs, and a bitmap can sit in one DC at a time.
    if (!dc || !bitmap || !dc->memory) return nullptr;
    if (!bitmap->stock && bitmap->selectedIn && bitmap->selectedIn != dc) return nullptr;
    Bitmap* previous = dc->selected;
    if (previous && !previous->stock) previous->selectedIn = nullptr;
    dc->selected = bitmap;
    if (!bitmap->stock) bitmap->selectedIn = dc;
    return handleOf(previous);
}

BOOL DeleteObject(HGDIOBJ object) {
    Object* o = findObject(object);
    if (!o || o->kind != Kind::Bitmap) return FALSE;
    if (o == defaultBitmap()) return TRUE;  // stock objects live forever
    auto* bitmap = static_cast<Bitmap*>(o);
    if (bitmap->selectedIn) return FALSE;  // as Windows: deselect it first
    unregisterObject(bitmap);
    kit::countObject("bitmap", -1);
    delete bitmap;
    return TRUE;
}

int GetObjectA(HANDLE object, int size, LPVOID out) {
    Bitmap* bitmap = toBitmap(object);
    if (!bitmap) return 0;
    if (!out) return static_cast<int>(sizeof(BITMAP));  // the size the caller needs
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP bm{};
    bm.bmType = 0;
    bm.bmWidth = bitmap->width;
    bm.bmHeight = bitmap->height;
    bm.bmWidthBytes = ((bitmap->width * bitmap->bitsPerPixel + 15) / 16) * 2;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = static_cast<WORD>(bitmap->bitsPerPixel);
    bm.bmBits = bitmap->stock ? nullptr : bitmap->pixels.data();
    *static_cast<BITMAP*>(out) = bm;
    return static_cast<int>(sizeof(BITMAP));
}
