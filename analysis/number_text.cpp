/*
 * Formats numbers with std::to_chars into a stack buffer sized for the widest result, appending
 * only on success. A failed conversion therefore adds nothing, and generalText returns an empty
 * string.
 */
#include "analysis/number_text.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace {

// Room for a sign, the largest double's whole digits, the point and the
// most decimals; "%.*g" writes fewer.
constexpr int kRoom = 1 + std::numeric_limits<double>::max_exponent10 + 1 + 1 + kMostDecimals;

// Out-of-range precision is pinned: -3 becomes 0 and 99 becomes 40.
int clamped(int decimals) { return std::clamp(decimals, 0, kMostDecimals); }

}  // namespace

void appendFixed(std::string* out, double value, int decimals) {
  char text[kRoom];
  const std::to_chars_result r =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, clamped(decimals));
  if (r.ec == std::errc()) out->append(text, r.ptr);
}

std::string fixedText(double value, int decimals) {
  std::string out;
  appendFixed(&out, value, decimals);
  return out;
}

void appendWhole(std::string* out, long long value) {
  // digits10 is one short of long long's full digit count, and the extra two cover that digit and
  // a minus sign.
  char text[std::numeric_limits<long long>::digits10 + 2];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
  if (r.ec == std::errc()) out->append(text, r.ptr);
}

std::string wholeText(long long value) {
  std::string out;
  appendWhole(&out, value);
  return out;
}

std::string generalText(double value, int digits) {
  char text[kRoom];
  const std::to_chars_result r =
      std::to_chars(text, text + sizeof text, value, std::chars_format::general, clamped(digits));
  return r.ec == std::errc() ? std::string(text, r.ptr) : std::string();
}
