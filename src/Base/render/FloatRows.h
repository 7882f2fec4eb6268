#pragma once
// Whole-row arithmetic on float rows, written four lanes at a time: the compiler's default
// optimisation does not vectorise loops whose length it cannot see, and these loops carry the blurs,
// dilations and resampling of every sticker picture. A row of Rgba pixels is a row of 4 × n floats.
#include <cstddef>
#include <cstring>

namespace FloatRows {

using Lanes = float __attribute__((vector_size(16)));

inline Lanes load(const float* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store(float* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

// acc[i] += src[i]
inline void add(float* __restrict acc, const float* __restrict src, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) store(acc + i, load(acc + i) + load(src + i));
    for (; i < n; ++i) acc[i] += src[i];
}

// acc[i] -= src[i]
inline void subtract(float* __restrict acc, const float* __restrict src, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) store(acc + i, load(acc + i) - load(src + i));
    for (; i < n; ++i) acc[i] -= src[i];
}

// out[i] = src[i] × k
inline void scaled(float* __restrict out, const float* __restrict src, float k, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) store(out + i, load(src + i) * k);
    for (; i < n; ++i) out[i] = src[i] * k;
}

// acc[i] += src[i] × k
inline void addScaled(float* __restrict acc, const float* __restrict src, float k, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) store(acc + i, load(acc + i) + load(src + i) * k);
    for (; i < n; ++i) acc[i] += src[i] * k;
}

// out[i] = max(a[i], b[i])
inline void maxOf(float* __restrict out, const float* __restrict a, const float* __restrict b, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const Lanes x = load(a + i), y = load(b + i);
        store(out + i, x > y ? x : y);
    }
    for (; i < n; ++i) out[i] = a[i] > b[i] ? a[i] : b[i];
}

// acc[i] = max(acc[i], src[i])
inline void maxInto(float* __restrict acc, const float* __restrict src, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const Lanes a = load(acc + i), b = load(src + i);
        store(acc + i, a > b ? a : b);
    }
    for (; i < n; ++i) acc[i] = acc[i] > src[i] ? acc[i] : src[i];
}

}
