// Test fixture pieces: a small canvas, shapes built from pixel coordinates, pixel checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "render/renderer.h"

namespace flash::render::test {

// Shapes are written in pixels here and stored in twips, as the display layer would.
constexpr double kTwips = 20;
inline Matrix pixelsMatrix() { return Matrix::scale(1 / kTwips, 1 / kTwips); }

struct Pt {
    double x, y;
};

// A closed polygon (pixels) with the given fill styles on its two sides and a line style.
inline void addPolygon(ShapeGeometry& g, std::initializer_list<Pt> pts, uint16_t fill0, uint16_t fill1,
                       uint16_t line = 0) {
    const Pt* p = pts.begin();
    size_t n = pts.size();
    for (size_t i = 0; i < n; ++i) {
        const Pt& a = p[i];
        const Pt& b = p[(i + 1) % n];
        g.edges.push_back(Edge::straight(a.x * kTwips, a.y * kTwips, b.x * kTwips, b.y * kTwips, fill0, fill1, line));
    }
}
inline void addRect(ShapeGeometry& g, double x0, double y0, double x1, double y1, uint16_t fill0, uint16_t fill1,
                    uint16_t line = 0) {
    addPolygon(g, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, fill0, fill1, line);
}
// An open polyline for strokes only.
inline void addPath(ShapeGeometry& g, std::initializer_list<Pt> pts, uint16_t line) {
    const Pt* p = pts.begin();
    for (size_t i = 0; i + 1 < pts.size(); ++i)
        g.edges.push_back(Edge::straight(p[i].x * kTwips, p[i].y * kTwips, p[i + 1].x * kTwips, p[i + 1].y * kTwips,
                                         0, 0, line));
}

inline ShapeGeometry solidRect(double x0, double y0, double x1, double y1, Rgba c) {
    ShapeGeometry g;
    g.fills.push_back(FillStyle::solid(c));
    addRect(g, x0, y0, x1, y1, 0, 1);
    return g;
}

struct Canvas {
    PixelBuffer buffer;
    Renderer renderer;
    explicit Canvas(int w = 64, int h = 64, Rgba bg = {0, 0, 0, 0}) : buffer(w, h) {
        renderer.begin(buffer.view(), bg);
    }
    void draw(const ShapeGeometry& g, const Matrix& m = pixelsMatrix(), const ColorTransform& cx = {}) {
        renderer.drawShape(g, m, cx);
    }
    // Paints what is pending first (the renderer paints in batches).
    Pixel at(int x, int y) {
        renderer.flush();
        return buffer.view().at(x, y);
    }
    Rgba straight(int x, int y) { return unpremultiply(at(x, y)); }
};

inline ::testing::AssertionResult near(Pixel got, Pixel want, int tol = 1) {
    for (int shift = 0; shift < 32; shift += 8) {
        int g = static_cast<int>((got >> shift) & 0xFF), w = static_cast<int>((want >> shift) & 0xFF);
        if (std::abs(g - w) > tol) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "got %08X, want %08X (+-%d)", got, want, tol);
            return ::testing::AssertionFailure() << buf;
        }
    }
    return ::testing::AssertionSuccess();
}

// The part of pixel (px, py) inside the disc of radius r around (cx, cy), by dense sampling
// (an independent reference for round caps and joins).
inline double discPixelArea(double cx, double cy, double r, int px, int py) {
    const int n = 256;
    int inside = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            double x = px + (i + 0.5) / n - cx, y = py + (j + 0.5) / n - cy;
            if (x * x + y * y <= r * r) ++inside;
        }
    return static_cast<double>(inside) / (n * n);
}

inline Pixel argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return packPixel(a, r, g, b); }

}  // namespace flash::render::test
