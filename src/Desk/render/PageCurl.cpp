#include "Desk/render/PageCurl.h"

#include <cmath>
#include <utility>
#include <numbers>

#include "Base/render/ImageFilters.h"

namespace {

// Light falls from straight above: the roll darkens where its surface turns away from it.
constexpr float kBackLit = 0.62f, kFrontInside = 0.78f;
// The roll keeps light off the flat page just past the fold.
constexpr float kFoldShadow = 0.28f;
// The flap, raised off the page, casts a faint shadow this many roll radii below its edge.
constexpr double kFlapLift = 0.6;
constexpr float kFlapShadow = 0.25f;

Rgba shaded(Rgba back, const Rgba& shade, float light) {
    if (back.a <= 0) return {};
    // The shading lies on the back only, at the back's own coverage.
    const float keep = 1 - shade.a;
    back.r = shade.r * back.a + back.r * keep;
    back.g = shade.g * back.a + back.g * keep;
    back.b = shade.b * back.a + back.b * keep;
    back.r *= light;
    back.g *= light;
    back.b *= light;
    return back;
}

Rgba over(const Rgba& top, const Rgba& bottom) { return top + bottom * (1 - top.a); }

// The page laid over what it reveals.
FloatImage overTarget(FloatImage page, const FloatImage& target) {
    const PixelRect e = page.extent();
    for (int r = 0; r < page.height(); ++r) {
        Rgba* dst = page.row(r);
        const int py = e.top() - 1 - r;
        for (int i = 0; i < e.width; ++i) dst[i] = over(dst[i], target.at(e.x + i, py));
    }
    return page;
}

Rgba darker(Rgba p, float k) {
    p.r *= k;
    p.g *= k;
    p.b *= k;
    return p;
}

}

namespace PageCurl {

FloatImage render(const PageCurlInput& in, PixelRect out) {
    static const FloatImage none;
    const FloatImage& image = in.image ? *in.image : none;
    const FloatImage& target = in.target ? *in.target : none;
    const FloatImage& backside = in.backside ? *in.backside : none;
    const FloatImage& shading = in.shading ? *in.shading : none;
    FloatImage result(out);
    const double time = std::isnan(in.time) ? 0.0 : in.time;
    const PixelRect e = in.extent;
    const double ux = std::cos(in.angle), uy = std::sin(in.angle);
    const double cx = e.x + e.width / 2.0, cy = e.y + e.height / 2.0;
    const double reach = std::abs(ux) * e.width / 2.0 + std::abs(uy) * e.height / 2.0;
    const double fold = -reach + 2 * reach * std::clamp(time, 0.0, 1.0);
    const double radius = std::max(in.radius, 0.0);
    const double pi = std::numbers::pi;
    const bool gone = time >= 1;
    // Nothing is lifted yet at the very start, so nothing casts a shadow.
    const float lifted = radius > 0 ? static_cast<float>(std::min(1.0, (fold + reach) / radius)) : 0.0f;

    if (gone) return overTarget(std::move(result), target);

    const Rgba* shadeRow = nullptr;   // the shading row of the pixel row being drawn
    int shadeFrom = 0, shadeTo = 0;
    auto backAt = [&](double mx, double my, int px, float light) {
        const Rgba back = ImageFilters::sampleClear(backside, mx, my);
        if (back.a <= 0) return back;
        return shaded(back, shadeRow && px >= shadeFrom && px < shadeTo ? shadeRow[px - shadeFrom] : Rgba{}, light);
    };
    // How much of the flap hangs over a point a little above (x, y): two samples soften the edge.
    auto flapCoverBelow = [&](double x, double y, double s) {
        float cover = 0;
        for (double lift : {0.5 * kFlapLift * radius, kFlapLift * radius}) {
            const double sAbove = s + lift * uy, flapAbove = 2 * fold - pi * radius - sAbove;
            cover += ImageFilters::sampleClear(backside, x + (flapAbove - sAbove) * ux, y + lift + (flapAbove - sAbove) * uy).a;
        }
        return cover * 0.5f;
    };
    const PixelRect pageExtent = image.extent();
    // Past the fold's shadow and the flap's farthest reach the page lies untouched.
    const double firstCovered = -reach + 2 * reach * std::clamp(in.clearLead, 0.0, 1.0) - 3;
    const double flapEnd = firstCovered - kFlapLift * radius * std::abs(uy);
    const double untouched = std::max(fold + 3 * radius, 2 * fold - pi * radius - flapEnd);
    for (int r = 0; r < result.height(); ++r) {
        const int py = out.top() - 1 - r;
        const double y = py + 0.5;
        Rgba* dst = result.row(r);
        const Rgba* pageRow = py >= pageExtent.y && py < pageExtent.top() ? image.row(image.rowOf(py)) : nullptr;
        const PixelRect& se = shading.extent();
        shadeRow = py >= se.y && py < se.top() ? shading.row(shading.rowOf(py)) : nullptr;
        shadeFrom = se.x;
        shadeTo = se.right();
        double s = (out.x + 0.5 - cx) * ux + (y - cy) * uy;
        for (int i = 0; i < out.width; ++i, s += ux) {
            const int px = out.x + i;
            if (s > untouched) {
                if (pageRow && px >= pageExtent.x && px < pageExtent.right()) dst[i] = pageRow[px - pageExtent.x];
                continue;
            }
            const double x = px + 0.5;
            // The point of the page at position s' along the travel, on the line through this pixel.
            auto materialAt = [&](double sPrime, double& mx, double& my) {
                mx = x + (sPrime - s) * ux;
                my = y + (sPrime - s) * uy;
            };
            Rgba page{};
            if (s > fold) {
                Rgba front = pageRow && px >= pageExtent.x && px < pageExtent.right() ? pageRow[px - pageExtent.x] : Rgba{};
                const double past = s - fold;
                if (lifted > 0 && past < 3 * radius && front.a > 0) {
                    const float fade = 1 - static_cast<float>(past / (3 * radius));
                    front = darker(front, 1 - kFoldShadow * lifted * fade * fade);
                }
                // The flap is the page from the corner up to the fold, turned over; beyond the page's
                // own reach there is no flap.
                const double flapAt = 2 * fold - pi * radius - s;
                if (flapAt > flapEnd) {
                    double mx = 0, my = 0;
                    materialAt(flapAt, mx, my);
                    const Rgba flap = backAt(mx, my, px, 1);
                    // The raised flap shades the page a little below its edge, as light from above
                    // would; under the flap itself nothing of it shows.
                    if (front.a > 0 && flap.a < 1) front = darker(front, 1 - kFlapShadow * flapCoverBelow(x, y, s));
                    front = over(flap, front);
                }
                page = front;
            } else if (radius > 0 && s >= fold - radius - 0.5) {
                const double rise = std::clamp((fold - s) / radius, 0.0, 1.0);
                // Single precision moves a sample by a millionth of a pixel at most, at a third of the cost.
                const double lower = std::asin(static_cast<float>(rise));
                const float facing = static_cast<float>(std::sqrt(1 - rise * rise));   // cos(lower)
                double mx = 0, my = 0;
                materialAt(fold - radius * (pi - lower), mx, my);
                const Rgba top = backAt(mx, my, px, kBackLit + (1 - kBackLit) * facing);
                materialAt(fold - radius * lower, mx, my);
                // Where the roll meets the page it is as shaded as the page beside it.
                const float shade = (kFrontInside + (1 - kFrontInside) * facing) * (1 - kFoldShadow * lifted);
                const Rgba inside = darker(ImageFilters::sampleClear(image, mx, my), shade);
                // The roll's outline is a silhouette of its own: cover its edge pixels in part.
                const float edge = static_cast<float>(std::clamp(s - (fold - radius) + 0.5, 0.0, 1.0));
                page = over(top, inside) * edge;
            }
            dst[i] = page;
        }
    }
    return target.isEmpty() ? result : overTarget(std::move(result), target);
}

}
