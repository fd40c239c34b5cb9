#pragma once
// Numbers as text, written as printf writes them in the C locale, without a
// format string or a buffer to size: "%.*f", "%lld" and "%.*g".
#include <string>

// The most decimals (or significant digits) written; more are taken as
// this many, fewer than 0 as 0.
constexpr int kMostDecimals = 40;

// value to decimals places, as "%.*f" writes it: rounded from the exact
// binary value, a tie to the even digit; "-0.0" for a negative value that
// rounds to 0; "nan", "-nan", "inf" and "-inf" as printf writes them.
std::string fixedText(double value, int decimals);
void appendFixed(std::string* out, double value, int decimals);

// value in decimal digits, as "%lld" writes it.
std::string wholeText(long long value);
void appendWhole(std::string* out, long long value);

// value to digits significant digits, as "%.*g" writes it: "%g" is 6.
std::string generalText(double value, int digits = 6);
