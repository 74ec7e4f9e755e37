// Drawing onto a DC's surface: rectangles, lines, pixels and raster operations.
//
// Sections: raster operations; filling; styled lines; the public calls.
#include "gdi/draw.h"

#include "dc_object.h"
#include "gdi/objects.h"
#include "gdi_object.h"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

namespace w16 {

namespace {

// ---- Raster operations ---------------------------------------------------

constexpr Pixel kRgbMask = 0xFFFFFF;

// Bit i of the code is the result for pattern = bit 2 of i, source = bit 1, destination = bit 0.
constexpr bool UsesSource(BYTE code)
{
    return ((code >> 2) ^ code) & 0x33;
}
constexpr bool UsesPattern(BYTE code)
{
    return ((code >> 4) ^ code) & 0x0F;
}

Pixel Rop3(BYTE code, Pixel p, Pixel s, Pixel d)
{
    switch (code) {
    case 0x00: return 0;
    case 0xFF: return kRgbMask;
    case 0xCC: return s;
    case 0xF0: return p;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0x5A: return p ^ d;
    case 0x55: return ~d & kRgbMask;
    case 0x33: return ~s & kRgbMask;
    default: break;
    }
    Pixel result = 0;
    for (int i = 0; i < 8; ++i) {
        if (!((code >> i) & 1))
            continue;
        Pixel term = (i & 4 ? p : ~p) & (i & 2 ? s : ~s) & (i & 1 ? d : ~d);
        result |= term;
    }
    return result & kRgbMask;
}

BYTE RopCode(DWORD rop)
{
    return static_cast<BYTE>(rop >> 16);
}

// ---- Filling -------------------------------------------------------------

// A rectangle in logical coordinates, made device-relative and clipped.
RECT DeviceRect(const DeviceContext& dc, const RECT& logical)
{
    return Intersection(Offset(logical, dc.origin.x, dc.origin.y), dc.DeviceClip());
}

RECT Normalized(int left, int top, int right, int bottom)
{
    return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

void FillLogical(DeviceContext& dc, const RECT& logical, Pixel p)
{
    if (Surface* s = dc.Target())
        s->Fill(DeviceRect(dc, logical), p);
}

template <class Op>
void ForEachPixel(DeviceContext& dc, const RECT& logical, Op op)
{
    Surface* s = dc.Target();
    if (!s)
        return;
    RECT r = DeviceRect(dc, logical);
    if (!HasArea(r))
        return;
    for (int y = r.top; y < r.bottom; ++y) {
        auto row = s->Row(y);
        for (int x = r.left; x < r.right; ++x)
            row[static_cast<std::size_t>(x)] = op(row[static_cast<std::size_t>(x)]);
    }
}

void InvertLogicalPixel(DeviceContext& dc, int x, int y)
{
    Surface* s = dc.Target();
    int dx = x + dc.origin.x;
    int dy = y + dc.origin.y;
    RECT clip = dc.DeviceClip();
    if (s && dx >= clip.left && dx < clip.right && dy >= clip.top && dy < clip.bottom)
        s->Put(dx, dy, s->At(dx, dy) ^ kRgbMask);
}

// ---- Styled lines --------------------------------------------------------

// On/off run lengths of the dashed pen styles, in pixels.
std::span<const int> DashPattern(int style)
{
    static constexpr int dash[] = {18, 6};
    static constexpr int dot[] = {3, 3};
    static constexpr int dashDot[] = {9, 6, 3, 6};
    static constexpr int dashDotDot[] = {9, 3, 3, 3, 3, 3};
    switch (style) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashDot;
    case PS_DASHDOTDOT: return dashDotDot;
    default: return {};
    }
}

// Plots the pixels of a pen path one at a time, keeping the dash phase across segments.
class PenPlotter {
public:
    explicit PenPlotter(DeviceContext& dc)
        : m_dc(dc), m_surface(dc.Target()), m_clip(dc.DeviceClip()), m_pen(dc.Pen()), m_color(dc.Resolve(m_pen.color)),
          m_gap(dc.Resolve(dc.bkColor)), m_dashes(m_pen.width == 1 ? DashPattern(m_pen.style) : std::span<const int>{})
    {}

    bool Draws() const { return m_surface && m_pen.style != PS_NULL; }

    void Plot(int x, int y)
    {
        bool on = true;
        if (!m_dashes.empty()) {
            on = m_run % 2 == 0;
            if (++m_inRun >= m_dashes[m_run]) {
                m_inRun = 0;
                m_run = (m_run + 1) % m_dashes.size();
            }
            if (!on && m_dc.bkMode == TRANSPARENT)
                return;
        }
        Pixel p = on ? m_color : m_gap;
        int dx = x + m_dc.origin.x;
        int dy = y + m_dc.origin.y;
        if (m_pen.width <= 1) {
            if (dx >= m_clip.left && dx < m_clip.right && dy >= m_clip.top && dy < m_clip.bottom)
                m_surface->Put(dx, dy, p);
            return;
        }
        int half = m_pen.width / 2;
        RECT square{dx - half, dy - half, dx - half + m_pen.width, dy - half + m_pen.width};
        m_surface->Fill(Intersection(square, m_clip), p);
    }

    // Bresenham from (x0, y0) towards (x1, y1), leaving out the end point.
    void Line(int x0, int y0, int x1, int y1)
    {
        int dx = std::abs(x1 - x0);
        int dy = -std::abs(y1 - y0);
        int sx = x0 < x1 ? 1 : -1;
        int sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        while (x0 != x1 || y0 != y1) {
            Plot(x0, y0);
            int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }

private:
    DeviceContext& m_dc;
    Surface* m_surface;
    RECT m_clip;
    const PenObject& m_pen;
    Pixel m_color;
    Pixel m_gap;
    std::span<const int> m_dashes;
    std::size_t m_run = 0;
    int m_inRun = 0;
};

} // namespace

// ---- The public calls ----------------------------------------------------

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    DeviceContext* dc = Lookup<DeviceContext>(hdc);
    if (!dc)
        return FALSE;
    RECT r = Normalized(left, top, right, bottom);
    const BrushObject& brush = dc->Brush();
    const PenObject& pen = dc->Pen();
    if (pen.style == PS_NULL) {
        if (!brush.hollow)
            FillLogical(*dc, {r.left, r.top, r.right - 1, r.bottom - 1}, dc->Resolve(brush.color));
        return TRUE;
    }
    // Wide pens stay inside the rectangle, as an inside-frame pen does.
    int w = std::min({pen.width, (r.right - r.left + 1) / 2, (r.bottom - r.top + 1) / 2});
    w = std::max(w, 1);
    if (!brush.hollow)
        FillLogical(*dc, {r.left + w, r.top + w, r.right - w, r.bottom - w}, dc->Resolve(brush.color));
    if (r.right - r.left < 1 || r.bottom - r.top < 1)
        return TRUE;
    if (pen.width > 1 || DashPattern(pen.style).empty()) {
        Pixel p = dc->Resolve(pen.color);
        FillLogical(*dc, {r.left, r.top, r.right, r.top + w}, p);
        FillLogical(*dc, {r.left, r.bottom - w, r.right, r.bottom}, p);
        FillLogical(*dc, {r.left, r.top + w, r.left + w, r.bottom - w}, p);
        FillLogical(*dc, {r.right - w, r.top + w, r.right, r.bottom - w}, p);
        return TRUE;
    }
    // A dashed outline runs clockwise from the top-left corner, the dash phase unbroken.
    PenPlotter plot(*dc);
    int x1 = r.right - 1;
    int y1 = r.bottom - 1;
    if (x1 == r.left || y1 == r.top) {
        plot.Line(r.left, r.top, x1 + (x1 == r.left ? 0 : 1), y1 + (y1 == r.top ? 0 : 1));
        plot.Plot(x1, y1);
        return TRUE;
    }
    plot.Line(r.left, r.top, x1, r.top);
    plot.Line(x1, r.top, x1, y1);
    plot.Line(x1, y1, r.left, y1);
    plot.Line(r.left, y1, r.left, r.top);
    return TRUE;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush)
{
    DeviceContext* dc = Lookup<DeviceContext>(hdc);
    BrushObject* b = Lookup<BrushObject>(brush);
    if (!dc || !b || !rect)
        return 0;
    if (!b->hollow)
        FillLogical(*dc, *rect, dc->Resolve(b->color));
    return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush)
{
    DeviceContext* dc = Lookup<DeviceContext>(hdc);
    BrushObject* b = Lookup<BrushObject>(brush);
    if (!dc || !b || !rect)
        return 0;
    const RECT& r = *rect;
    if (b->hollow || !HasArea(r))
        return 1;
    Pixel p = dc->Resolve(b->color);
    FillLogical(*dc, {r.left, r.top, r.right, r.top + 1}, p);
    FillLogical(*dc, {r.left, r.bottom - 1, r.right, r.bottom}, p);
    FillLogical(*dc, {r.left, r.top + 1, r.left + 1, r.bottom - 1}, p);
    FillLogical(*dc, {r.right - 1, r.top + 1, r.right, r.bottom - 1}, p);
    return 1;
}

void InvertRect(HDC hdc, const RECT* rect)
{
    DeviceContext* dc = Lookup<DeviceContext>(hdc);
    if (dc && rect)
        ForEachPixel(*dc, *rect, [](Pixel d) { return d ^ kRgbMask; });
}

void DrawFocusRect(HDC hdc, const RECT* rect)
{
    DeviceContext* dc = Lookup<DeviceContext>(hdc);
    if (!dc || !rect || !HasArea(*rect))
        return;
    const RECT& r = *rect;
    // Every other pixel of the border, on a checkerboard fixed to the rectangle,
    // so corners are never inverted twice.
    auto dot = [&](int x, int y) {
        if (((x - r.left) + (y - r.top)) % 2 == 0)
            InvertLogicalPixel(*dc, x, y);
    };
    for (int x = r.left; x < r.right; ++x) {
        dot(x, r.top);
        if (r.bottom - 1 > r.top)
            dot(x, r.bottom - 1);
    }
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
        dot(r.left, y);
        if (r.right - 1 > r.left)
            dot(r.right - 1, y);
    }
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop)
{
    DeviceContext* dc = Lookup<DeviceContext>(hdc);
    BYTE code = RopCode(rop);
    if (!dc || UsesSource(code))
        return FALSE;
    const BrushObject& brush = dc->Brush();
    if (brush.hollow && UsesPattern(code))
        return TRUE;
    Pixel p = dc->Resolve(brush.color);
    RECT r = Normalized(x, y, x + width, y + height);
    ForEachPixel(*dc, r, [&](Pixel d) { return Rop3(code, p, 0, d); });
    return TRUE;
}

DWORD MoveTo(HDC hdc, int x, int y)
{
    POINT previous;
    if (!MoveToEx(hdc, x, y, &previous))
        return 0;
    return static_cast<DWORD>(MAKELONG(static_cast<WORD>(previous.x), static_cast<WORD>(previous.y)));
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous)
{
    DeviceContext* dc = Lookup<DeviceContext>(hdc);
    if (!dc)
        return FALSE;
    if (previous)
        *previous = dc->position;
    dc->position = {x, y};
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y)
{
    DeviceContext* dc = Lookup<DeviceContext>(hdc);
    if (!dc)
        return FALSE;
    PenPlotter plot(*dc);
    if (plot.Draws())
        plot.Line(dc->position.x, dc->position.y, x, y);
    dc->position = {x, y};
    return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    DeviceContext* dc = Lookup<DeviceContext>(hdc);
    if (!dc)
        return CLR_INVALID;
    RECT r = DeviceRect(*dc, {x, y, x + 1, y + 1});
    if (!HasArea(r))
        return CLR_INVALID;
    Pixel p = dc->Resolve(color);
    dc->Target()->Put(r.left, r.top, p);
    return ColorFromPixel(p);
}

COLORREF GetPixel(HDC hdc, int x, int y)
{
    DeviceContext* dc = Lookup<DeviceContext>(hdc);
    if (!dc)
        return CLR_INVALID;
    RECT r = DeviceRect(*dc, {x, y, x + 1, y + 1});
    if (!HasArea(r))
        return CLR_INVALID;
    return ColorFromPixel(dc->Target()->At(r.left, r.top));
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop)
{
    BYTE code = RopCode(rop);
    if (!UsesSource(code))
        return PatBlt(dest, x, y, width, height, rop);
    DeviceContext* d = Lookup<DeviceContext>(dest);
    DeviceContext* s = Lookup<DeviceContext>(source);
    if (!d || !s)
        return FALSE;
    Surface* to = d->Target();
    if (!to || width <= 0 || height <= 0)
        return TRUE;
    // A bitmap still in its DIB is copied by decoding, straight into the target,
    // only what the target's clip lets through.
    BitmapObject* pending = code == 0xCC ? s->PendingBitmap() : nullptr;
    Surface* from = pending ? nullptr : s->Target();
    if (!pending && !from)
        return TRUE;
    const SIZE fromSize = pending ? pending->Size() : SIZE{from->Width(), from->Height()};

    // Clip the destination, then shrink it further wherever the source runs off its surface.
    RECT dr = Intersection({x + d->origin.x, y + d->origin.y, x + d->origin.x + width, y + d->origin.y + height},
        d->DeviceClip());
    int shiftX = sourceX + s->origin.x - (x + d->origin.x);
    int shiftY = sourceY + s->origin.y - (y + d->origin.y);
    dr = Intersection(dr, Offset(RECT{0, 0, fromSize.cx, fromSize.cy}, -shiftX, -shiftY));
    if (!HasArea(dr))
        return TRUE;
    if (pending) {
        DecodeDibArea(*pending->Pending(), Offset(dr, shiftX, shiftY), *to, {dr.left, dr.top});
        return TRUE;
    }

    Pixel p = UsesPattern(code) && !d->Brush().hollow ? d->Resolve(d->Brush().color) : 0;
    auto w = static_cast<std::size_t>(dr.right - dr.left);
    // Rows of the same surface may overlap; copy each source row out first.
    std::vector<Pixel> sourceRow(w);
    int first = dr.top, last = dr.bottom, step = 1;
    if (to == from && shiftY < 0) {
        first = dr.bottom - 1;
        last = dr.top - 1;
        step = -1;
    }
    for (int row = first; row != last; row += step) {
        auto src = from->Row(row + shiftY).subspan(static_cast<std::size_t>(dr.left + shiftX), w);
        std::copy(src.begin(), src.end(), sourceRow.begin());
        auto dst = to->Row(row).subspan(static_cast<std::size_t>(dr.left), w);
        if (code == 0xCC) {
            std::copy(sourceRow.begin(), sourceRow.end(), dst.begin());
            continue;
        }
        for (std::size_t i = 0; i < w; ++i)
            dst[i] = Rop3(code, p, sourceRow[i], dst[i]);
    }
    return TRUE;
}

} // namespace w16
