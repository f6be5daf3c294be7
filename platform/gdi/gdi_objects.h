// The kit's GDI objects behind the opaque handles: DIB-section bitmaps and device contexts, with a
// registry of live handles so that a stale or foreign handle is refused instead of dereferenced.
#pragma once
#include <cstdint>
#include <vector>

#include "kitinternal.h"
#include "windows.h"

namespace kit::gdi {

enum class Kind { Bitmap, Dc };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    Kind kind;
};

struct Dc;

// A DIB section: its pixels are always kept as 32-bit XRGB, rows top first; bitsPerPixel is the
// depth of the picture it came from, which is what GetObjectA reports.
struct Bitmap : Object {
    Bitmap() : Object(Kind::Bitmap) {}
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;
    std::vector<std::uint32_t> pixels;
    Dc* selectedIn = nullptr;  // a bitmap lives in at most one DC at a time
    bool stock = false;        // never counted, never deleted

    PixelBuffer view() {
        return {reinterpret_cast<std::uint8_t*>(pixels.data()), width, height, width * 4,
                PixelFormat::XRGB8888};
    }
};

// A memory DC draws into its selected bitmap; a buffer DC draws into memory it does not own
// (a DirectDraw surface's).
struct Dc : Object {
    Dc() : Object(Kind::Dc) {}
    bool memory = true;
    Bitmap* selected = nullptr;  // memory DCs only
    PixelBuffer buffer;          // buffer DCs only

    // Where drawing goes; a view with no pixels when there is none.
    PixelBuffer target() { return memory ? (selected ? selected->view() : PixelBuffer{}) : buffer; }
};

// Live objects created by the kit; the stock default bitmap is found too.
void registerObject(Object* object);
void unregisterObject(Object* object);
Object* findObject(const void* handle);

Bitmap* toBitmap(const void* handle);
Dc* toDc(const void* handle);

// The 1 by 1 bitmap that a new memory DC holds until the program selects its own.
Bitmap* defaultBitmap();

// Hands a new bitmap to the program (counted as "bitmap").
HBITMAP adoptBitmap(Bitmap* bitmap);

inline HGDIOBJ handleOf(Object* object) { return reinterpret_cast<HGDIOBJ>(object); }
inline HDC dcHandleOf(Dc* dc) { return reinterpret_cast<HDC>(dc); }

}  // namespace kit::gdi
