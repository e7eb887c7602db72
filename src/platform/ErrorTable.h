#pragma once
// Tables of error cases: one row per case of an error's enumeration, in
// case order, holding what the case says (its code, its message, its
// status). An error looks its case up instead of switching over it in
// several places, so that a new case is one new row.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace pelorin {

// Whether row i of the table is the row of case i, for every row; meant for
// a static_assert beside the table.
template <class Row, std::size_t N>
constexpr bool rowsInCaseOrder(const Row (&rows)[N]) {
    for (std::size_t i = 0; i < N; ++i)
        if (static_cast<std::size_t>(rows[i].which) != i) return false;
    return true;
}

// The row of a case.
template <class Row, std::size_t N, class Case>
constexpr const Row& rowOf(const Row (&rows)[N], Case which) {
    return rows[static_cast<std::size_t>(which)];
}

// A message with its places {0}, {1}, ... filled with the values, in one
// pass: what a value holds is never read for places. A place without a
// value is left as it is.
std::string filledMessage(std::string_view text, std::initializer_list<std::string_view> values);

}  // namespace pelorin
