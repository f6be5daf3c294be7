// Bitmaps into DirectDraw surfaces, and source colour keys matched to a surface's pixel format.
#pragma once
#include "ddraw.h"

IDirectDrawSurface4* LoadBitmapSurface(IDirectDraw4* directDraw, LPCSTR bitmapName, int width, int height);
HRESULT ReloadBitmapSurface(IDirectDrawSurface4* surface, LPCSTR bitmapName);
HRESULT CopyBitmapToSurface(IDirectDrawSurface4* surface, HBITMAP bitmap, int x, int y, int width, int height);
DWORD MatchSurfaceColour(IDirectDrawSurface4* surface, COLORREF wantedColour);
HRESULT SetSurfaceColourKey(IDirectDrawSurface4* surface, COLORREF colour);
