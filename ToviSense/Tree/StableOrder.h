#pragma once
// A stable merge sort that stays well-defined for any comparison, also one
// that is not a strict weak order (tolerance-based reading orders are not).
#include <cstddef>
#include <vector>

namespace ToviSense {

// Sorts `items` so that a later element moves before an earlier one only
// when less(later, earlier) holds.
template <class T, class Less>
void stableOrder(std::vector<T>& items, Less less) {
    const std::size_t n = items.size();
    if (n < 2) return;
    std::vector<T> buffer(items.begin(), items.end());
    std::vector<T>* from = &items;
    std::vector<T>* to = &buffer;
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = lo + width < n ? lo + width : n;
            const std::size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                if (less((*from)[j], (*from)[i]))
                    (*to)[k++] = (*from)[j++];
                else
                    (*to)[k++] = (*from)[i++];
            }
            while (i < mid) (*to)[k++] = (*from)[i++];
            while (j < hi) (*to)[k++] = (*from)[j++];
        }
        std::swap(from, to);
    }
    if (from != &items) items = *from;
}

}  // namespace ToviSense
