/*
 * Splits comma-separated source names and combines the resulting lists; both set operations need
 * inputs sorted with the default string order, as SortedPieces leaves them, or their result is
 * undefined.
 */
#include "dsa/sync/SourceLists.h"

#include <algorithm>
#include <iterator>

TextList SortedPieces(const std::string& text)
{
    TextList pieces = SplitText(text, ',');
    std::sort(pieces.begin(), pieces.end());
    return pieces;
}

TextList SortedIntersection(const TextList& a, const TextList& b)
{
    TextList out;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

TextList SortedUnion(const TextList& a, const TextList& b)
{
    TextList out;
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}
