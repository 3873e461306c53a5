#pragma once
// appendShortest: a number as the shortest decimal that reads back to the
// same value of its type (std::to_chars without a format), the form every
// table the program writes uses.
//
//     std::string line = "sp01,";
//     appendShortest(line, 0.21379311f); // "sp01,0.21379311"
//     appendShortest(line, 1e-06);       // "...1e-06"
//
// A float keeps its single-precision digits: it is not widened first.

#include <charconv>
#include <concepts>
#include <string>

namespace hysgraf {

template <std::floating_point Number>
void appendShortest(std::string& text, Number value)
{
    // Enough for the longest shortest form of a double ("-2.2250738585072014e-308").
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, result.ptr);
}

template <std::floating_point Number>
std::string shortestText(Number value)
{
    std::string text;
    appendShortest(text, value);
    return text;
}

} // namespace hysgraf
