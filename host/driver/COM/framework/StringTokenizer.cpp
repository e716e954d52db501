/*
 * Normalises the text once in the constructor, so that NextToken only has to cut at the first
 * delimiter left.
 */
#include "COM/framework/StringTokenizer.h"

#include <utility>

StringTokenizer::StringTokenizer(std::string text, std::string delimiter)
{
    // An empty delimiter matches everywhere and would keep the loop below from ending.
    if (text.empty() || delimiter.empty())
        return;
    remaining_ = std::move(text);
    delimiter_ = std::move(delimiter);
    const size_t width = delimiter_.size();
    // Collapses runs first, so one removal per end is enough: ",,a,,,b," becomes ",a,b," and then
    // "a,b".
    for (size_t at = remaining_.find(delimiter_); at != std::string::npos; at = remaining_.find(delimiter_, at + width))
        while (remaining_.compare(at + width, width, delimiter_) == 0)
            remaining_.erase(at + width, width);
    if (remaining_.compare(0, width, delimiter_) == 0)
        remaining_.erase(0, width);
    // The size test keeps the subtraction from wrapping when only delimiters were given.
    if (remaining_.size() >= width && remaining_.compare(remaining_.size() - width, width, delimiter_) == 0)
        remaining_.erase(remaining_.size() - width);
}

std::string StringTokenizer::NextToken()
{
    const size_t at = remaining_.find(delimiter_);
    // Emptying the remainder makes HasMoreTokens false after the last token.
    if (at == std::string::npos)
        return std::exchange(remaining_, std::string());
    std::string token = remaining_.substr(0, at);
    remaining_.erase(0, at + delimiter_.size());
    return token;
}
