#pragma once
// The shared helpers of the finishes drawn in code. The weathering finishes themselves (worn,
// grunge, rust) come later; the glow finish already blurs its masks with blur3.
#include <cstddef>
#include <vector>

namespace Weathering {
// An approximate Gaussian: three rounds of a horizontal then a vertical box pass of `radius`; a
// sample outside the plane counts 0 and every sum is divided by 2 × radius + 1, at the borders too.
// `plane` holds width × height values, row by row; the result is a new plane of the same size.
std::vector<float> blur3(const std::vector<float>& plane, int width, int height, int radius);
}
