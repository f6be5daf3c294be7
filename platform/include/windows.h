// The kit's Win32: the subset of user32, gdi32, kernel32 and winmm that the program calls, with the
// platform's own names and values. Handles are opaque pointers owned by the kit.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- basic types ---------------------------------------------------------------------------------
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
// Fixed at 32 bits on purpose: unsigned long is 64 bits on 64-bit Linux and would change the size
// of each record built from DWORDs. LONG has the same need.
typedef std::uint32_t DWORD;
typedef std::int32_t LONG;
typedef std::uint32_t UINT;
typedef std::int32_t INT;
// Must stay a signed 32-bit type. Failure codes have bit 31 set, and SUCCEEDED and FAILED look
// only at the sign.
typedef std::int32_t HRESULT;
typedef std::intptr_t LRESULT;
typedef std::intptr_t INT_PTR;
// Message parameters are as wide as a pointer, because some messages carry one. Storing them in a
// DWORD or int would cut it off on a 64-bit system.
typedef std::uintptr_t WPARAM;
typedef std::intptr_t LPARAM;
typedef DWORD COLORREF;
typedef char CHAR;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef void* LPVOID;
typedef void* HANDLE;
typedef std::uint32_t ULONG;
typedef float FLOAT;
typedef unsigned short ATOM;

#define TRUE 1
#define FALSE 0
#define CALLBACK
#define WINAPI
#define APIENTRY

// These structs are only declared, so that each handle gets its own pointer type: passing an HDC
// where an HWND is expected fails to compile. Plain HANDLE is void* and loses that check.
struct HWND__;
struct HINSTANCE__;
struct HMENU__;
struct HACCEL__;
struct HICON__;
struct HCURSOR__;
struct HBRUSH__;
struct HDC__;
struct HGDIOBJ__;
typedef HWND__* HWND;
typedef HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef HMENU__* HMENU;
typedef HACCEL__* HACCEL;
typedef HICON__* HICON;
typedef HCURSOR__* HCURSOR;
typedef HBRUSH__* HBRUSH;
typedef HDC__* HDC;
typedef HGDIOBJ__* HGDIOBJ;
// The same type as HGDIOBJ, so bitmaps go into SelectObject and DeleteObject without a cast.
// HBRUSH is a separate type, so a stock brush needs one.
typedef HGDIOBJ HBITMAP;

// Right and bottom lie just outside the area: width is right - left, so 0 to 640 covers pixels 0
// to 639.
struct RECT {
    LONG left, top, right, bottom;
};
typedef RECT* LPRECT;
struct POINT {
    LONG x, y;
};
struct GUID {
    DWORD Data1;
    WORD Data2, Data3;
    BYTE Data4[8];
};
typedef const GUID& REFIID;
typedef const GUID& REFGUID;

// Hides a 16-bit number in a string pointer: 145 becomes address 0x91. Such a pointer must not be
// read as text; check with IS_INTRESOURCE first.
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(static_cast<WORD>(i))))
// True when nothing is set above the low 16 bits, so a null pointer also counts as a number.
#define IS_INTRESOURCE(p) ((reinterpret_cast<std::uintptr_t>(p) >> 16) == 0)
#define LOWORD(l) (static_cast<WORD>(static_cast<std::uintptr_t>(l) & 0xffff))
#define HIWORD(l) (static_cast<WORD>((static_cast<std::uintptr_t>(l) >> 16) & 0xffff))
// The cast to short restores the sign. A position 10 pixels left of the origin arrives as 0xFFF6
// and would read as 65526 with LOWORD alone.
#define GET_X_LPARAM(lp) (static_cast<int>(static_cast<short>(LOWORD(lp))))
#define GET_Y_LPARAM(lp) (static_cast<int>(static_cast<short>(HIWORD(lp))))
// Casting both halves to WORD keeps a negative low half from spilling upwards: (-1, 0) gives
// 0x0000FFFF. For (640, 480) the result is 0x01E00280.
#define MAKELONG(a, b) (static_cast<LONG>((static_cast<DWORD>(static_cast<WORD>(a))) | ((static_cast<DWORD>(static_cast<WORD>(b))) << 16)))
// Goes through DWORD so that a high half with its top bit set is not sign-extended into the upper
// bits of a 64-bit LPARAM.
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
// Red is in the lowest byte, the reverse of XRGB: RGB(255, 128, 0) is 0x000080FF. Each channel is
// cut to a byte, so 256 becomes 0 rather than 255.
#define RGB(r, g, b) (static_cast<COLORREF>((static_cast<BYTE>(r)) | (static_cast<DWORD>(static_cast<BYTE>(g)) << 8) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(c) (static_cast<BYTE>(c))
#define GetGValue(c) (static_cast<BYTE>((c) >> 8))
#define GetBValue(c) (static_cast<BYTE>((c) >> 16))
// Cannot clash with a colour made by RGB, whose top byte is zero.
#define CLR_INVALID 0xFFFFFFFF

// ---- result codes ------------------------------------------------------------------------------
#define S_OK ((HRESULT)0)
// A success code despite its name, so test results with SUCCEEDED or FAILED rather than by
// comparing with S_OK.
#define S_FALSE ((HRESULT)1)
#define E_FAIL ((HRESULT)0x80004005)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

// ---- messages ----------------------------------------------------------------------------------
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_SETCURSOR 0x0020
#define WM_GETMINMAXINFO 0x0024
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_CONTEXTMENU 0x007B
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_ENTERMENULOOP 0x0211
#define WM_EXITMENULOOP 0x0212
// Win32 leaves the numbers from here up to the program for its own messages.
#define WM_USER 0x0400

#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
#define SIZE_MAXSHOW 3
#define SIZE_MAXHIDE 4

// In WM_SYSCOMMAND the system uses the low four bits of wParam itself, so mask with 0xFFF0 before
// comparing with these.
#define SC_CLOSE 0xF060
#define SC_MINIMIZE 0xF020
#define SC_RESTORE 0xF120
#define SC_MONITORPOWER 0xF170

#define IDOK 1
#define IDCANCEL 2

// ---- window classes and windows ----------------------------------------------------------------
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

#define WS_OVERLAPPED 0x00000000
// This is the sign bit of the LONG that GetWindowLongA returns, so a popup's style is negative
// there. Test it with &, not with > 0.
#define WS_POPUP 0x80000000
#define WS_VISIBLE 0x10000000
#define WS_MINIMIZE 0x20000000
#define WS_CAPTION 0x00C00000
#define WS_SYSMENU 0x00080000
#define WS_THICKFRAME 0x00040000
#define WS_MINIMIZEBOX 0x00020000
#define WS_MAXIMIZEBOX 0x00010000
// The sum of caption, system menu, thick frame and both box styles. WS_OVERLAPPED adds nothing,
// being zero, and so cannot be tested for.
#define WS_OVERLAPPEDWINDOW 0x00CF0000
#define WS_EX_TOPMOST 0x00000008
#define CW_USEDEFAULT ((int)0x80000000)

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_RESTORE 9

// These four stand for places in the stacking order and are meant for SetWindowPos's insertAfter.
// They are not windows.
#define HWND_TOP (reinterpret_cast<HWND>(0))
#define HWND_BOTTOM (reinterpret_cast<HWND>(1))
#define HWND_TOPMOST (reinterpret_cast<HWND>(-1))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(-2))
// The SWP_NO flags switch parts off: with flags 0, SetWindowPos applies position, size and order
// together, so arguments meant to be ignored need their flag.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOACTIVATE 0x0010
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080

#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_HINSTANCE (-6)

struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
typedef MSG* LPMSG;

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

ATOM RegisterClassA(const WNDCLASSA* wc);
// Win32 sends WM_NCCREATE and WM_CREATE before this returns, so the window procedure runs while
// the caller's handle variable is still unset.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL ShowWindow(HWND hwnd, int cmdShow);
BOOL UpdateWindow(HWND hwnd);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* pt);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
LONG GetWindowLongA(HWND hwnd, int index);
LONG SetWindowLongA(HWND hwnd, int index, LONG value);
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Queues the message and returns at once, while SendMessageA runs the window procedure and returns
// its result. Do not post pointers to locals that may be gone by then.
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Returns zero at once when no message waits, which lets a program draw frames in between. WM_QUIT
// comes back like another message and has to be checked for.
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg);
// Waits for a message. Zero means WM_QUIT and Win32 uses -1 for an error, so a bare truth test
// would keep looping on failure.
BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL RedrawWindow(HWND hwnd, const RECT* rect, void* region, UINT flags);
BOOL DrawMenuBar(HWND hwnd);
HWND GetActiveWindow();
HMODULE GetModuleHandleA(LPCSTR name);
#define RDW_INVALIDATE 0x0001
#define RDW_FRAME 0x0400
#define RDW_UPDATENOW 0x0100

// ---- accelerators --------------------------------------------------------------------------------
#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10
#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_MENU 0x12

HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name);
// Nonzero means the key became a command; the message must then skip TranslateMessage and
// DispatchMessageA, or it is handled twice.
int TranslateAcceleratorA(HWND hwnd, HACCEL accel, MSG* msg);

// ---- menus ---------------------------------------------------------------------------------------
#define TPM_LEFTALIGN 0x0000
#define TPM_RETURNCMD 0x0100
#define TPM_VERTICAL 0x0040
struct TPMPARAMS;
HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);
// The submenu belongs to its parent menu, so destroy the parent and not the submenu as well.
HMENU GetSubMenu(HMENU menu, int pos);
BOOL DestroyMenu(HMENU menu);
// With TPM_RETURNCMD the result is the chosen command identifier, or 0 when nothing was chosen,
// despite the BOOL type.
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND hwnd, TPMPARAMS* params);

// ---- dialogs, message boxes ----------------------------------------------------------------------
#define MB_OK 0x00000000
#define MB_ICONERROR 0x00000010
#define MB_ICONSTOP MB_ICONERROR
#define MB_ICONWARNING 0x00000030
#define MB_ICONEXCLAMATION MB_ICONWARNING
#define MB_ICONINFORMATION 0x00000040
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM init);
BOOL EndDialog(HWND dialog, INT_PTR result);
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// ---- icons, cursors, brushes ---------------------------------------------------------------------
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define BLACK_BRUSH 4
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HCURSOR SetCursor(HCURSOR cursor);
// Adjusts a counter rather than setting a state: the cursor shows while it is 0 or more, so two
// hides need two shows.
int ShowCursor(BOOL show);
HGDIOBJ GetStockObject(int object);

// ---- kernel32, winmm -----------------------------------------------------------------------------
void OutputDebugStringA(LPCSTR text);
// Milliseconds that wrap after about 49.7 days. Subtract as DWORD to get elapsed time: from
// 0xFFFFFFFB to 5 still gives 10.
DWORD timeGetTime();
void Sleep(DWORD ms);

// ---- gdi32: device contexts and bitmaps ----------------------------------------------------------
#define IMAGE_BITMAP 0
#define LR_DEFAULTCOLOR 0x0000
#define LR_LOADFROMFILE 0x0010
#define LR_CREATEDIBSECTION 0x2000
#define SRCCOPY 0x00CC0020

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags);
int GetObjectA(HANDLE object, int size, LPVOID out);
// Returns the object that was selected before. Keep it and select it back before deleting the new
// object or the context.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
BOOL StretchBlt(HDC dest, int xDest, int yDest, int wDest, int hDest, HDC src, int xSrc, int ySrc,
                int wSrc, int hSrc, DWORD rop);
BOOL BitBlt(HDC dest, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, DWORD rop);
COLORREF GetPixel(HDC dc, int x, int y);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
