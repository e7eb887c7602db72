#pragma once
// Orders names the way a file browser sorts them: case and width ignored,
// digits compared as numbers ("file2" before "file10"), composed and
// decomposed characters equal, diacritics and punctuation significant.
#include <string_view>

namespace pelorin {

// -1 when a sorts before b, 0 when they are the same, 1 when after.
int finderCompare(std::string_view a, std::string_view b);

// For sorting: true when a sorts before b.
inline bool finderLess(std::string_view a, std::string_view b) { return finderCompare(a, b) < 0; }

}  // namespace pelorin
