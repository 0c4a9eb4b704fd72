// Turns contour commands (move, line, quadratic, cubic) into glyph outline edges, y flipped
// to point down, with an optional shear for synthetic italics.
#pragma once

#include "text/layout.h"

namespace flash::platform {

class OutlineBuilder {
public:
    explicit OutlineBuilder(text::GlyphOutline& out, double shear = 0) : out_(out), shear_(shear) {}
    void moveTo(double x, double y) {
        close();
        sx_ = px_ = x;
        sy_ = py_ = y;
    }
    void lineTo(double x, double y) {
        add(false, px_, py_, 0, 0, x, y);
        px_ = x;
        py_ = y;
    }
    void quadTo(double cx, double cy, double x, double y) {
        add(true, px_, py_, cx, cy, x, y);
        px_ = x;
        py_ = y;
    }
    // Two quadratics per cubic (halves split at t = 1/2): close enough at text sizes.
    void cubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
        double p01x = (px_ + c1x) / 2, p01y = (py_ + c1y) / 2;
        double p12x = (c1x + c2x) / 2, p12y = (c1y + c2y) / 2;
        double p23x = (c2x + x) / 2, p23y = (c2y + y) / 2;
        double ax = (p01x + p12x) / 2, ay = (p01y + p12y) / 2;
        double bx = (p12x + p23x) / 2, by = (p12y + p23y) / 2;
        double mx = (ax + bx) / 2, my = (ay + by) / 2;
        double q1x = (3 * (p01x + ax) - px_ - mx) / 4, q1y = (3 * (p01y + ay) - py_ - my) / 4;
        double q2x = (3 * (bx + p23x) - mx - x) / 4, q2y = (3 * (by + p23y) - my - y) / 4;
        quadTo(q1x, q1y, mx, my);
        quadTo(q2x, q2y, x, y);
    }
    void close() {
        if (px_ != sx_ || py_ != sy_) lineTo(sx_, sy_);
    }

private:
    // Input is y up; output y down.
    void add(bool curved, double x0, double y0, double cx, double cy, double x1, double y1) {
        text::OutlineEdge e;
        e.curved = curved;
        e.x0 = x0 + y0 * shear_, e.y0 = -y0;
        e.x1 = x1 + y1 * shear_, e.y1 = -y1;
        if (curved) e.cx = cx + cy * shear_, e.cy = -cy;
        else e.cx = (e.x0 + e.x1) / 2, e.cy = (e.y0 + e.y1) / 2;
        e.fillLeft = false;
        e.fillRight = true;
        out_.edges.push_back(e);
    }
    text::GlyphOutline& out_;
    double shear_;
    double sx_ = 0, sy_ = 0, px_ = 0, py_ = 0;
};

}  // namespace flash::platform
