// Numbers written as printf writes them: each case against printf itself,
// over the values the scorer's callers pass, and the ones printf writes in
// words.
#include "analysis/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// The reference text: snprintf with the precision supplied through the format's '*', so each case
// is checked against the C library's own formatting.
std::string printed(const char* format, int precision, double value) {
  char text[512];
  std::snprintf(text, sizeof text, format, precision, value);
  return text;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Signed zeros, decimal ties such as 0.125 and 2.5, values near rounding boundaries, the double
// extremes, the smallest subnormal, both NaN signs and both infinities: the cases where
// hand-written formatting most often parts from printf.
const double kValues[] = {
    0,      -0.0,        0.04,  -0.04, 0.05,  -0.05,     0.125,   -0.125,   2.5,
    3.5,    0.45,        1.005, 9.95,  99.95, -99.95,    123.456, 1e-7,     -1e-7,
    1e6,    123456789.5, 1e15,  1e21,  1e100, -1e300,    DBL_MAX, -DBL_MAX, DBL_MIN,
    5e-324, kNaN,        -kNaN, kInf,  -kInf, 0.1 + 0.2, 1.0 / 3, 2.0 / 3,  359.95,
};

TEST(NumberText, FixedAsPrintfWritesIt) {
  for (const double value : kValues) {
    // kMostDecimals is the largest precision fixedText keeps; a larger one gives the same text, as
    // checked below.
    for (const int decimals : {0, 1, 2, 3, 6, 17, kMostDecimals}) {
      EXPECT_EQ(fixedText(value, decimals), printed("%.*f", decimals, value))
          << value << " to " << decimals;
      std::string appended = "x=";
      // appendFixed must add to the string's end and leave the "x=" already there untouched.
      appendFixed(&appended, value, decimals);
      EXPECT_EQ(appended, "x=" + printed("%.*f", decimals, value));
    }
  }
  // What the callers count on, spelled out.
  EXPECT_EQ(fixedText(-0.04, 1), "-0.0");
  // Negative zero keeps its minus sign, as printf writes it.
  EXPECT_EQ(fixedText(-0.0, 1), "-0.0");
  // 0.125 is exact in binary, so this is a true tie; under round-to-nearest-even printf writes
  // "0.12".
  EXPECT_EQ(fixedText(0.125, 2), "0.12");
  EXPECT_EQ(fixedText(0.05, 1), "0.1");
  EXPECT_EQ(fixedText(2.5, 0), "2");
  EXPECT_EQ(fixedText(kNaN, 1), "nan");
  EXPECT_EQ(fixedText(-kInf, 2), "-inf");
  // Out of range: as many decimals as are kept, none below 0.
  EXPECT_EQ(fixedText(1.0 / 3, kMostDecimals + 5), fixedText(1.0 / 3, kMostDecimals));
  // A negative count of decimals acts as 0, and the tie 2.5 rounds to the even 2.
  EXPECT_EQ(fixedText(2.5, -1), "2");
}

TEST(NumberText, GeneralAsPrintfWritesIt) {
  for (const double value : kValues) {
    for (const int digits : {1, 3, 6, 17}) {
      EXPECT_EQ(generalText(value, digits), printed("%.*g", digits, value))
          << value << " to " << digits;
    }
  }
  // printf treats a %g precision of 0 as 1.
  EXPECT_EQ(generalText(0.5, 0), printed("%.*g", 0, 0.5));
  EXPECT_EQ(generalText(100000), "100000");
  // With one argument, six significant digits as %g's default: exponent 6 is not below the
  // precision, so 1000000 switches to e-notation; 100000 has exponent 5 and stays plain.
  EXPECT_EQ(generalText(1000000), "1e+06");
  EXPECT_EQ(generalText(0.0001), "0.0001");
  // %g uses e-notation below exponent -4: 0.0001 stays plain, 0.00001 does not.
  EXPECT_EQ(generalText(0.00001), "1e-05");
  EXPECT_EQ(generalText(1920), "1920");
}

TEST(NumberText, WholeAsPrintfWritesIt) {
  for (const long long value :
       {0LL, 1LL, -1LL, 255LL, -90LL, 1234567890123LL, LLONG_MAX, LLONG_MIN}) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld", value);
    EXPECT_EQ(wholeText(value), text);
    std::string appended = "n=";
    appendWhole(&appended, value);
    EXPECT_EQ(appended, std::string("n=") + text);
  }
}

}  // namespace
