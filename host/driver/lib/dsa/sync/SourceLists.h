#pragma once

// The comma-separated source lists the cards answer ("list_of_sources"), combined over cards as
// sorted lists: names compare byte-wise and exactly, and a name a list holds twice counts twice.

#include <string>

#include "transport/ClientManager.h"

// The text split at every "," (empty pieces kept) and sorted.
TextList SortedPieces(const std::string& text);
// The names both sorted lists hold, each as often as the list holding it fewer times has it.
TextList SortedIntersection(const TextList& a, const TextList& b);
// The names either sorted list holds, each as often as the list holding it more times has it.
TextList SortedUnion(const TextList& a, const TextList& b);
