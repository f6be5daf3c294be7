// The intro scene: the firework burst, its drawing, the text page with its canvas, and the frame.
#pragma once
#include "crt.h"
#include "d3dframe.h"
#include "windows.h"

// ---- firework particles ----------------------------------------------------------------------------
struct ParticleColour {
    float red, green, blue;
};

struct Particle {
    D3DVECTOR position;       // centre of the drawn square
    D3DVECTOR riseVelocity;   // the rocket's velocity
    D3DVECTOR burstCentre;    // where the burst happens
    D3DVECTOR burstVelocity;  // velocity in the burst phase
    ParticleColour colour;
    float lifetime;           // seconds from the burst moment until finished
    float age;                // t / lifetime at the last burst-phase step
    short kind;               // index in the burst modulo 3
    float size;               // half the side of the drawn square
};

constexpr int BurstSize = 100;
extern Particle FireworkBurst[BurstSize];
extern float burstStartTime;
extern D3DVERTEX ParticleQuad[4];

float CentredRandom();
Particle SpawnParticle(int kind, float lifetimeScale, D3DVECTOR burstCentre, D3DVECTOR riseVelocity);
HRESULT SetupFireworks(HWND window);
HRESULT StepFireworks(IDirect3DDevice3* device, float time);

// ---- firework drawing and the scene's device state ------------------------------------------------
extern IDirect3DMaterial3* sceneMaterial;

HRESULT DrawFireworks(IDirect3DDevice3* device, IDirect3DViewport3* viewport, RECT* renderRect);
HRESULT DrawParticles(IDirect3DDevice3* device);
HRESULT SetupSceneDevice(IDirect3DDevice3* device, IDirect3DViewport3* viewport);
void ReleaseSceneDevice(IDirect3DDevice3* device, IDirect3DViewport3* viewport);
HRESULT ShutdownFireworks(IDirect3DDevice3* device, IDirect3DViewport3* viewport);
HRESULT RestoreSceneSurfaces();
HRESULT AcceptDevice(DDCAPS* driverCaps, D3DDEVICEDESC* deviceDesc);

// ---- text page and canvas --------------------------------------------------------------------------
constexpr int TextCells = 704;
constexpr int BlankGlyph = 47;
extern unsigned char TextPage[TextCells];
extern INT GlyphIndices[TextCells];

void CheckTextFile();
int ReadTextPage(const char* fileName);
INT GlyphForByte(unsigned char c);
void MapGlyphs();
void StampTextPage(IDirectDrawSurface4* surface);
bool BuildCanvas();
// Where cell i's glyph goes in the canvas, and where glyph g lies in the font strip.
POINT CellPosition(int cell);
RECT GlyphRect(INT glyph);

// ---- frame composition -----------------------------------------------------------------------------
struct TextScrollerState {
    double wobblePhase;
    double wobble;
    INT position;
    INT step;
    INT hold;
    INT pageX;
    INT pageY;
};
extern TextScrollerState TextScroller;

HRESULT RenderFrame();
void UpdateTextScroller();
// The text window's destination and source rectangles for a render target W pixels wide.
void TextWindowRects(LONG width, RECT* dest, RECT* source);
