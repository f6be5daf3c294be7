// The error notices: a fixed message for each failure code, with a closing sentence that says what
// the program does next.
#include "shell/app.h"

namespace {

// Turns a failure code into a message box: the code is looked up in a table, the text is copied to
// a local buffer, and a sentence chosen by the mode is appended. Only the notice is shown here;
// leaving the program or changing the device is the caller's job, as in RebuildEnvironment, which
// destroys the window after reporting.
struct ErrorText {
    HRESULT code;
    const char* text;
};

const ErrorText errorTexts[] = {
    {E_OUTOFMEMORY, "Not enough memory!"},
    {EnumerationFailed, "Enumeration failed. Your system may be in an\nunstable state and need to be rebooted"},
    {NoCompatibleDevice,
     "Could not find any compatible devices.\n\nTry enabling the reference rasterizer using\nEnableRefRast.reg."},
    {NoCompatibleDirect3DDevice, "Could not find any compatible Direct3D\ndevices."},
    {GenericInitError, "Generic initialization error.\n\nEnable debug output for detailed information."},
    {NoDirectDraw, "No DirectDraw"},
    {NoCooperativeLevel, "Could not set Cooperative Level"},
    {NoDirect3D, "No Direct3D"},
    {No3DDevice, "No 3D Device"},
    {NoZBuffer, "No ZBuffer"},
    {NoViewport, "No Viewport"},
    {NoPrimary, "No primary"},
    {NoClipper, "No Clipper"},
    {BadDisplayMode, "Bad display mode"},
    {NoBackBuffer, "No backbuffer"},
    {NonZeroRefCount, "Nonzerorefcount"},
    {NoRenderTarget, "No render target"},
    {NeedHighColourDesktop,
     "This sample requires a 16-bit (or higher) display mode\nto run in a window.\n\nPlease switch your desktop "
     "settings accordingly."},
    {DDERR_OUTOFVIDEOMEMORY, "There was insufficient video memory to use the\nhardware device."},
};

const char* const genericErrorText = "Generic application error.\n\nEnable debug output for detailed information.";

// Linear search in which the first matching row wins. A code without a row gets the generic text,
// so the result is never null, and it points to a string literal that must not be freed.
const char* ErrorMessage(HRESULT code) {
    for (const ErrorText& e : errorTexts)
        if (e.code == code) return e.text;
    return genericErrorText;
}

}  // namespace

void ReportError(HRESULT code, INT mode) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%s", ErrorMessage(code));
    UINT flags = MB_OK | MB_ICONWARNING;
    // A mode other than the two notices keeps this empty sentence and the warning icon.
    const char* sentence = "";
    if (mode == ExitNotice) {
        sentence = "\n\nThis sample will now exit.";
        flags = MB_OK | MB_ICONERROR;
    } else if (mode == FallbackNotice) {
        sentence = "\n\nSwitching to software rasterizer.";
    }
    // strncat's limit counts appended characters without the terminator, hence the extra 1: after
    // "No ZBuffer" (10 characters) it is 512 - 10 - 1 = 501.
    std::strncat(buffer, sentence, sizeof buffer - std::strlen(buffer) - 1);
    // With no owner window, the box does not depend on the main window existing.
    MessageBoxA(nullptr, buffer, WindowTitle, flags);
}

void ShowRenderError() {
    MessageBoxA(nullptr, "An error occurred during rendering.\n\nThis sample will now exit", WindowTitle,
                MB_OK | MB_ICONERROR);
}
