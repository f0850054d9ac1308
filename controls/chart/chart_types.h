#pragma once

#include <array>

namespace orvant {

inline constexpr int kChartItems = 6; // items 1..6; element 0 holds the shared value

template <typename T> using PerItem = std::array<T, kChartItems + 1>;

} // namespace orvant
