// Clippers: they only remember the window that a primary surface stands for.
#include "ddraw/objects.h"
#include "services/objects.h"

namespace kit::dd {

Clipper::Clipper() { countObject("clipper", +1); }
Clipper::~Clipper() { countObject("clipper", -1); }

HRESULT Clipper::QueryInterface(REFIID, void** out) {
    if (out != nullptr) *out = nullptr;
    return E_NOINTERFACE;
}

ULONG Clipper::AddRef() { return ++refs; }

ULONG Clipper::Release() {
    const ULONG left = --refs;
    if (left == 0) delete this;
    return left;
}

HRESULT Clipper::SetHWnd(DWORD, HWND hwnd) {
    window = hwnd;
    return DD_OK;
}

HRESULT Clipper::GetHWnd(HWND* hwnd) {
    if (hwnd == nullptr) return DDERR_INVALIDPARAMS;
    *hwnd = window;
    return DD_OK;
}

}  // namespace kit::dd
