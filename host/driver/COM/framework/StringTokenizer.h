#pragma once

// Splits a text at a delimiter, one token per call. Runs of delimiters count as one, and a
// delimiter at either end is dropped, so no token is empty: with "," the text ",,a,,,b," yields
// "a" then "b". Matching is by exact bytes and tokens are not trimmed. An empty text or an empty
// delimiter yields no token. Once the tokens are used up NextToken answers the empty text.

#include <string>

class StringTokenizer {
public:
    StringTokenizer(std::string text, std::string delimiter);

    bool HasMoreTokens() const { return !remaining_.empty(); }
    std::string NextToken();

private:
    std::string remaining_;
    std::string delimiter_;
};
