// Resources of the program by name or number: accelerators, menus, icons; and the modal UI built on
// them: the popup menu's loop, dialog boxes and message boxes.
#include <cstring>
#include <strings.h>

#include "services/objects.h"
#include "services/trace.h"
#include "win32.h"

namespace {

// Looks up entries of kitResources and turns them into Win32 handles, then runs the modal calls
// that use them. Every loader that reads the table goes through kit::findResource. Accelerator and
// icon handles sit in small static arrays and are shared by repeated loads, while LoadMenuA builds
// a new tree each time that its caller gives back through DestroyMenu. Key presses and menu picks
// both end as WM_COMMAND, the first sent at once, the second posted or returned.
bool sameName(const KitResource& r, LPCSTR name) {
    // A numeric name is a number stored in the pointer itself, so this test has to come before
    // strcasecmp would read through it.
    if (IS_INTRESOURCE(name)) return !r.name && r.id == static_cast<int>(reinterpret_cast<std::uintptr_t>(name));
    return r.name && strcasecmp(r.name, name) == 0;
}

}  // namespace

namespace kit {
const KitResource* findResource(int type, LPCSTR name) {
    // Null would pass as the number 0 in sameName, so it is turned away here.
    if (!name) return nullptr;
    for (std::size_t i = 0; i < kitResourceCount; ++i)
        if (kitResources[i].type == type && sameName(kitResources[i], name)) return &kitResources[i];
    return nullptr;
}
}  // namespace kit

HACCEL LoadAcceleratorsA(HINSTANCE, LPCSTR name) {
    const KitResource* r = kit::findResource(KitResAccelerator, name);
    if (!r) return nullptr;
    static HACCEL__ tables[8];
    static int used = 0;
    // The data pointer identifies a table, so loading it again returns the same handle. Slots are
    // not given back: a ninth distinct table gets null.
    for (int i = 0; i < used; ++i)
        if (tables[i].table == r->data) return &tables[i];
    if (used == 8) return nullptr;
    tables[used].table = static_cast<const KitAccelTable*>(r->data);
    return &tables[used++];
}

int TranslateAcceleratorA(HWND hwnd, HACCEL accel, MSG* msg) {
    if (!accel || !accel->table || !msg) return 0;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return 0;
    bool alt = msg->message == WM_SYSKEYDOWN && (msg->lParam & (1 << 29));
    for (int i = 0; i < accel->table->count; ++i) {
        const KitAccelEntry& e = accel->table->entries[i];
        if (!(e.fVirt & FVIRTKEY) || e.key != msg->wParam) continue;
        // Alt has to agree both ways: an entry without FALT does not fire while Alt is held.
        if (((e.fVirt & FALT) != 0) != alt) continue;
        if (e.fVirt & (FSHIFT | FCONTROL)) continue;  // the backend reports neither modifier
        // The 1 in the high word marks the command as coming from an accelerator. It has been
        // handled by the time 1 is returned, which tells the loop not to dispatch the key.
        SendMessageA(hwnd, WM_COMMAND, MAKELONG(e.cmd, 1), 0);
        return 1;
    }
    return 0;
}

HMENU LoadMenuA(HINSTANCE, LPCSTR name) {
    const KitResource* r = kit::findResource(KitResMenu, name);
    if (!r) return nullptr;
    const auto* t = static_cast<const KitMenuTemplate*>(r->data);
    HMENU top = new HMENU__;
    // Counts the whole tree as one object; DestroyMenu takes off one to match.
    kit::countObject("menu", 1);
    // The menus being filled, innermost last. For popup, item, end, item, the first item lands in
    // the submenu and the second in top.
    std::vector<HMENU> open = {top};
    for (int i = 0; i < t->count; ++i) {
        const KitMenuEntry& e = t->entries[i];
        HMENU cur = open.back();
        switch (e.kind) {
        case KitMenuItem: cur->items.push_back({e.text ? e.text : "", e.id, false, nullptr}); break;
        case KitMenuSeparator: cur->items.push_back({"", 0, true, nullptr}); break;
        case KitMenuPopup: {
            HMENU sub = new HMENU__;
            sub->isSubmenu = true;
            cur->items.push_back({e.text ? e.text : "", 0, false, sub});
            open.push_back(sub);
            break;
        }
        case KitMenuEnd:
            // An end at the outermost level is ignored, so top stays on the stack and back() is
            // valid for later entries.
            if (open.size() > 1) open.pop_back();
            break;
        }
    }
    return top;
}

HMENU GetSubMenu(HMENU menu, int pos) {
    // Positions count separators too. The submenu still belongs to its parent and must not be
    // freed alone.
    if (!menu || pos < 0 || pos >= static_cast<int>(menu->items.size())) return nullptr;
    return menu->items[pos].popup;
}

namespace {
// Frees depth first, since each item owns its popup and deleting a menu does not follow that
// pointer.
void freeMenu(HMENU m) {
    for (auto& it : m->items)
        if (it.popup) freeMenu(it.popup);
    delete m;
}
}  // namespace

BOOL DestroyMenu(HMENU menu) {
    if (!menu || menu->isSubmenu) return FALSE;  // submenus go with their menu
    freeMenu(menu);
    kit::countObject("menu", -1);
    return TRUE;
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND hwnd, TPMPARAMS*) {
    if (!menu || !win32::window(hwnd)) return FALSE;
    std::vector<kit::MenuItem> items;
    for (auto& it : menu->items) items.push_back({it.text, it.id, it.separator});
    // The enter and exit messages bracket the time in which the backend runs the menu, so the
    // program can prepare for it.
    SendMessageA(hwnd, WM_ENTERMENULOOP, TRUE, 0);
    unsigned chosen = kit::backend().popupMenu(items, x, y);
    SendMessageA(hwnd, WM_EXITMENULOOP, TRUE, 0);
    win32::queue().cursorCheck = true;
    // With TPM_RETURNCMD the result is the chosen id and no message is sent; 0 means nothing was
    // chosen.
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    // Posted rather than sent, so the command runs after this call has returned to its caller.
    if (chosen) PostMessageA(hwnd, WM_COMMAND, chosen, 0);
    return TRUE;
}

INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR name, HWND, DLGPROC, LPARAM) {
    // The program carries no dialog templates: a request for one fails before anything shows.
    const KitResource* r = kit::findResource(KitResDialog, name);
    // An existing template counts as cancelled, a missing one as a failure to open.
    INT_PTR result = r ? IDCANCEL : -1;
    if (kit::traceEnabled()) {
        if (IS_INTRESOURCE(name))
            kit::trace("dialogbox %d -> %d", static_cast<int>(reinterpret_cast<std::uintptr_t>(name)), (int)result);
        else
            kit::trace("dialogbox \"%s\" -> %d", kit::traceQuote(name).c_str(), (int)result);
    }
    return result;
}

BOOL EndDialog(HWND, INT_PTR) { return FALSE; }  // no dialog of the program's can be open

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    kit::backend().messageBox(text ? text : "", caption ? caption : "Error", type);
    return IDOK;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    static HICON__ icons[4];
    static int used = 0;
    if (!instance) return nullptr;  // system icons: the backend's own
    const KitResource* r = kit::findResource(KitResIcon, name);
    if (!r) return nullptr;
    // Shared by data pointer like the accelerator tables, with room for four distinct icons.
    for (int i = 0; i < used; ++i)
        if (icons[i].data == r->data) return &icons[i];
    if (used == 4) return nullptr;
    icons[used].data = static_cast<const KitIconData*>(r->data);
    return &icons[used++];
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) {
    static HCURSOR__ arrow = {32512};
    return name == IDC_ARROW ? &arrow : nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    static HCURSOR current = nullptr;
    static bool known = false;
    HCURSOR old = current;
    // The backend hears only of changes between a cursor and none. The first call goes through
    // regardless, as its state is not yet known here.
    if (!known || (cursor != nullptr) != (current != nullptr)) kit::backend().setCursorVisible(cursor != nullptr);
    known = true;
    current = cursor;
    return old;
}

int ShowCursor(BOOL show) {
    static int count = 0;
    count += show ? 1 : -1;
    // Calls nest: after two hides the count is -2, and it takes two shows to bring the cursor
    // back.
    kit::backend().setCursorVisible(count >= 0);
    return count;
}

HGDIOBJ GetStockObject(int object) {
    static int stock[32];
    if (object < 0 || object >= 32) return nullptr;
    // The slot's address serves as the handle, so each number gives a distinct value that stays
    // the same between calls.
    return reinterpret_cast<HGDIOBJ>(&stock[object]);
}
