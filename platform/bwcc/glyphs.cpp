// The button glyphs, drawn by code as filled polygons: a check mark, a cross and a
// no-entry sign, each with a dark edge and a one-pixel shadow so that it stands off
// the grey face.
#include "bwcc_internal.h"
#include "user/controlkit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace w16 {

namespace {

struct Point {
    double x, y;
};

struct Colours {
    COLORREF body, edge, shadow;
    bool shadowed;
};

// The shapes in a unit square, y downwards. The check's short arm and the cross's
// bars are a fifth of the square thick, which stays two pixels or more from a
// 10-pixel glyph up.
const Point CheckShape[] = {{0.04, 0.55}, {0.20, 0.39}, {0.38, 0.57}, {0.80, 0.08}, {0.96, 0.24}, {0.38, 0.90}};
const Point CrossShape[] = {{0.08, 0.22}, {0.22, 0.08}, {0.50, 0.36}, {0.78, 0.08}, {0.92, 0.22}, {0.64, 0.50},
    {0.92, 0.78}, {0.78, 0.92}, {0.50, 0.64}, {0.22, 0.92}, {0.08, 0.78}, {0.36, 0.50}};

// Fills the pixels whose centres lie inside the polygon (even-odd), one span a row.
void FillPolygon(HDC dc, const std::vector<Point>& points, COLORREF colour)
{
    double top = points[0].y, bottom = points[0].y;
    for (const Point& p : points) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    std::vector<double> crossings;
    for (int y = static_cast<int>(std::floor(top)); y <= static_cast<int>(std::ceil(bottom)); ++y) {
        double centre = y + 0.5;
        crossings.clear();
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Point& a = points[i];
            const Point& b = points[(i + 1) % points.size()];
            if ((a.y <= centre && centre < b.y) || (b.y <= centre && centre < a.y))
                crossings.push_back(a.x + (centre - a.y) * (b.x - a.x) / (b.y - a.y));
        }
        std::sort(crossings.begin(), crossings.end());
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
            int from = static_cast<int>(std::ceil(crossings[i] - 0.5));
            int to = static_cast<int>(std::ceil(crossings[i + 1] - 0.5));
            if (to > from)
                DrawLine(dc, from, y, to, y, colour);
        }
    }
}

std::vector<Point> Placed(const Point* shape, std::size_t count, POINT origin, int size, double shift)
{
    std::vector<Point> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back({origin.x + shape[i].x * size + shift, origin.y + shape[i].y * size + shift});
    return out;
}

double Area(const std::vector<Point>& points)
{
    double twice = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point& a = points[i];
        const Point& b = points[(i + 1) % points.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2;
}

// Every edge moved `by` pixels outwards, the corners mitred (a sharp corner's
// point held to three times the distance).
std::vector<Point> Grown(const std::vector<Point>& points, double by)
{
    // Which side is outside follows from the winding: outward normals of a
    // polygon with positive area (y downwards) point to the left of each edge.
    double side = Area(points) > 0 ? -1 : 1;
    std::size_t n = points.size();
    auto normal = [&](const Point& a, const Point& b) {
        double dx = b.x - a.x, dy = b.y - a.y;
        double length = std::hypot(dx, dy);
        return Point{side * dy / length, -side * dx / length};
    };
    std::vector<Point> out;
    for (std::size_t i = 0; i < n; ++i) {
        const Point& before = points[(i + n - 1) % n];
        const Point& p = points[i];
        const Point& after = points[(i + 1) % n];
        Point n1 = normal(before, p), n2 = normal(p, after);
        Point m{n1.x + n2.x, n1.y + n2.y};
        double length = std::hypot(m.x, m.y);
        if (length < 1e-9) {
            out.push_back({p.x + n1.x * by, p.y + n1.y * by});
            continue;
        }
        m = {m.x / length, m.y / length};
        double cosine = m.x * n1.x + m.y * n1.y;
        double reach = std::min(by / std::max(cosine, 1e-9), 3 * by);
        out.push_back({p.x + m.x * reach, p.y + m.y * reach});
    }
    return out;
}

std::vector<Point> Shifted(std::vector<Point> points, double by)
{
    for (Point& p : points) {
        p.x += by;
        p.y += by;
    }
    return points;
}

// The edge is the polygon a pixel larger than the body, filled first: a crisp
// outline without a pen that would land half a pixel off.
void DrawShape(HDC dc, const Point* shape, std::size_t count, POINT origin, int size, const Colours& c)
{
    std::vector<Point> body = Placed(shape, count, origin, size, 0);
    std::vector<Point> edge = Grown(body, 1.0);
    if (std::fabs(Area(edge)) < std::fabs(Area(body))) // the winding was read the wrong way round
        edge = Grown(body, -1.0);
    if (c.shadowed)
        FillPolygon(dc, Shifted(edge, 1.0), c.shadow);
    FillPolygon(dc, edge, c.edge);
    FillPolygon(dc, body, c.body);
}

// A red ring with a bar from top left to bottom right, tested pixel by pixel.
void DrawNoEntry(HDC dc, POINT origin, int size, const Colours& c)
{
    double centre = size / 2.0;
    double outer = size * 0.48, inner = size * 0.30, halfBar = size * 0.09;
    auto at = [&](int x, int y, double shift) {
        double dx = x + 0.5 - centre - shift, dy = y + 0.5 - centre - shift;
        double r = std::hypot(dx, dy);
        double offBar = std::fabs(dx - dy) / std::sqrt(2.0);
        if (r <= outer - 1 && (r >= inner + 1 || offBar <= halfBar - 1))
            return 2; // body
        if (r <= outer && (r >= inner || offBar <= halfBar))
            return 1; // edge
        return 0;
    };
    for (int y = 0; y < size + 1; ++y) {
        for (int x = 0; x < size + 1; ++x) {
            int here = at(x, y, 0);
            COLORREF colour = here == 2 ? c.body : c.edge;
            if (here == 0) {
                if (!c.shadowed || at(x, y, 1.0) == 0)
                    continue;
                colour = c.shadow;
            }
            SetPixel(dc, origin.x + x, origin.y + y, colour);
        }
    }
}

} // namespace

Glyph GlyphForId(int id)
{
    switch (id) {
    case IDOK:
    case IDYES: return Glyph::Check;
    case IDCANCEL: return Glyph::Cross;
    case IDNO: return Glyph::NoEntry;
    default: return Glyph::None;
    }
}

const char* LabelForId(int id)
{
    switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDYES: return "&Yes";
    case IDNO: return "&No";
    default: return nullptr;
    }
}

void DrawGlyph(HDC dc, Glyph glyph, POINT origin, int size, bool enabled)
{
    if (size < 8)
        return;
    // A disabled glyph is the shape etched into the face: shadow grey with a white
    // line beneath, as disabled text is drawn.
    const Colours etched{BWCC_SHADOW, BWCC_SHADOW, BWCC_LIGHT, true};
    const Colours green{RGB(0, 192, 0), RGB(0, 64, 0), BWCC_SHADOW, true};
    const Colours red{RGB(224, 0, 0), RGB(96, 0, 0), BWCC_SHADOW, true};
    switch (glyph) {
    case Glyph::Check: DrawShape(dc, CheckShape, std::size(CheckShape), origin, size, enabled ? green : etched); break;
    case Glyph::Cross: DrawShape(dc, CrossShape, std::size(CrossShape), origin, size, enabled ? red : etched); break;
    case Glyph::NoEntry: DrawNoEntry(dc, origin, size, enabled ? red : etched); break;
    case Glyph::None: break;
    }
}

} // namespace w16
