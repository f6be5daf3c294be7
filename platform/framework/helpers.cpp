// The framework's material and matrix helpers. Matrices are left-handed and for row vectors, as
// Direct3D multiplies them: a point p goes to p * world * view * projection.
#include <cmath>
#include <cstring>

#include "d3dframe.h"

namespace {

D3DVECTOR minus(D3DVECTOR a, D3DVECTOR b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(D3DVECTOR a, D3DVECTOR b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3DVECTOR cross(D3DVECTOR a, D3DVECTOR b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(D3DVECTOR a) { return std::sqrt(dot(a, a)); }
D3DVECTOR scaled(D3DVECTOR a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// Adding 0 turns a negative zero into a positive one, so the matrices read cleanly.
float clean(float v) { return v + 0.0f; }

}  // namespace

void Framework_InitMaterial(D3DMATERIAL& material, float r, float g, float b) {
    std::memset(&material, 0, sizeof material);
    material.dwSize = sizeof material;
    material.diffuse = {r, g, b, 0.0f};
    material.ambient = {r, g, b, 0.0f};
    material.dwRampSize = 16;
}

HRESULT Framework_SetViewMatrix(D3DMATRIX& matrix, D3DVECTOR from, D3DVECTOR at, D3DVECTOR up) {
    const D3DVECTOR direction = minus(at, from);
    const float distance = length(direction);
    if (!(distance > 1e-6f)) return E_INVALIDARG;
    const D3DVECTOR z = scaled(direction, 1.0f / distance);
    // The part of up across the view direction; when up lies along it, the world's y axis, and
    // when the view looks along y, the world's z axis.
    const D3DVECTOR candidates[] = {up, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    D3DVECTOR y{};
    bool found = false;
    for (const D3DVECTOR& c : candidates) {
        y = minus(c, scaled(z, dot(c, z)));
        const float l = length(y);
        if (l > 1e-6f) {
            y = scaled(y, 1.0f / l);
            found = true;
            break;
        }
    }
    if (!found) return E_INVALIDARG;
    const D3DVECTOR x = cross(y, z);
    matrix = D3DMATRIX{};
    matrix._11 = clean(x.x);
    matrix._12 = clean(y.x);
    matrix._13 = clean(z.x);
    matrix._21 = clean(x.y);
    matrix._22 = clean(y.y);
    matrix._23 = clean(z.y);
    matrix._31 = clean(x.z);
    matrix._32 = clean(y.z);
    matrix._33 = clean(z.z);
    matrix._41 = clean(-dot(x, from));
    matrix._42 = clean(-dot(y, from));
    matrix._43 = clean(-dot(z, from));
    matrix._44 = 1.0f;
    return S_OK;
}

// aspect scales x against y: 1 gives the same scale in both.
HRESULT Framework_SetProjectionMatrix(D3DMATRIX& matrix, float fov, float aspect, float nearPlane, float farPlane) {
    const float s = std::sin(fov / 2.0f);
    if (!(std::fabs(farPlane - nearPlane) >= 0.01f) || !(nearPlane > 0.0f) || !(farPlane > nearPlane) ||
        !(std::fabs(s) >= 0.01f) || !(std::fabs(aspect) > 1e-6f))
        return E_INVALIDARG;
    const float c = std::cos(fov / 2.0f) / s;
    const float q = farPlane / (farPlane - nearPlane);
    matrix = D3DMATRIX{};
    matrix._11 = aspect * c;
    matrix._22 = c;
    matrix._33 = q;
    matrix._34 = 1.0f;
    matrix._43 = -q * nearPlane;
    return S_OK;
}
