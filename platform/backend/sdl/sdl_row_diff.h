// Where two copies of a row first and last differ, over a vector type V: included by sdl_row_kernels.cpp
// once per instruction set, each time inside a namespace of its own (and, for AVX2, inside that set's
// target region), so that the loops compile to that set's instructions. V gives kBytes, same(a, b)
// (a bit per byte of one vector, set where the two are equal) and sameFour(a, b) (four vectors' worth
// all equal).

// Where two runs of n bytes first differ, or n.
template <class V>
std::size_t firstDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    constexpr std::size_t step = V::kBytes;
    std::size_t i = 0;
    while (i + 4 * step <= n && V::sameFour(a + i, b + i)) i += 4 * step;
    for (; i + step <= n; i += step)
        if (const std::uint32_t same = V::same(a + i, b + i); same != V::kAll)
            return i + std::size_t(std::countr_one(same));
    for (; i < n; ++i)
        if (a[i] != b[i]) return i;
    return n;
}

// One past where two runs of n bytes last differ at or after `from`, or `from`.
template <class V>
std::size_t lastDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t from, std::size_t n) {
    constexpr std::size_t step = V::kBytes;
    std::size_t i = n;
    while (i >= from + 4 * step && V::sameFour(a + i - 4 * step, b + i - 4 * step)) i -= 4 * step;
    for (; i >= from + step; i -= step)
        if (const std::uint32_t same = V::same(a + i - step, b + i - step); same != V::kAll)
            return i - std::size_t(std::countl_one(std::uint32_t(same << (32 - step))));
    for (; i > from; --i)
        if (a[i - 1] != b[i - 1]) return i;
    return from;
}

// The bytes from the first that differs to one past the last, or an empty span.
template <class V>
State::Span changedBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    const std::size_t first = firstDifference<V>(a, b, n);
    if (first == n) return {};
    return {int(first), int(lastDifference<V>(a, b, first + 1, n))};
}
