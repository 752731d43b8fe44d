#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "output/output.h"

namespace output {

int SplitCommandLine(const char* delimiters, std::vector<std::string>& words, const std::string& line) {
  constexpr std::size_t kMaxWords = 256;
  words.clear();
  // The line is read as the text it holds: an embedded NUL ends it, as it would end a C string.
  const std::size_t end = std::min(line.size(), std::strlen(line.c_str()));
  std::size_t position = 0;
  while (words.size() < kMaxWords) {
    while (position < end && std::strchr(delimiters, line[position]) != nullptr) position++;
    if (position >= end) break;
    std::size_t word_end = position;
    while (word_end < end && std::strchr(delimiters, line[word_end]) == nullptr) word_end++;
    words.emplace_back(line, position, word_end - position);
    position = word_end;
  }
  return static_cast<int>(words.size());
}

NumberStatus ParseWholeNumber(const std::string& text, long long low, long long high, long long* value) {
  std::size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  if (at == text.size()) return NUMBER_NOT_A_NUMBER;
  // Accumulated toward the sign, held once it is past any range a setting can take: a number of
  // more than 18 digits (not counting leading zeros) is held at kBeyond before it could overflow.
  constexpr long long kBeyond = 1000000000000000000LL;
  long long magnitude = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c < '0' || c > '9') return NUMBER_NOT_A_NUMBER;
    magnitude = magnitude < kBeyond / 10 ? magnitude * 10 + (c - '0') : kBeyond;
  }
  const long long number = negative ? -magnitude : magnitude;
  if (magnitude >= kBeyond || number < low || number > high) return NUMBER_OUT_OF_RANGE;
  *value = number;
  return NUMBER_OK;
}

NumberStatus ParseDecimalNumber(const std::string& text, double low, double high, double* value) {
  // Digits with at most one point and an optional sign; no exponent, no blanks, no suffix.
  std::size_t at = 0, digits = 0, points = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) at++;
  for (; at < text.size(); ++at) {
    if (text[at] >= '0' && text[at] <= '9') digits++;
    else if (text[at] == '.' && points++ == 0) continue;
    else return NUMBER_NOT_A_NUMBER;
  }
  if (digits == 0) return NUMBER_NOT_A_NUMBER;
  const double number = std::strtod(text.c_str(), nullptr);
  if (!std::isfinite(number) || number < low || number > high) return NUMBER_OUT_OF_RANGE;
  *value = number;
  return NUMBER_OK;
}

NumberStatus ParseSizeNumber(const std::string& text, unsigned long long high, unsigned long long* value) {
  // Digits, then the unit letters: K or k (x 1024) and M or m (x 1048576), each at most once.
  std::size_t end = text.size();
  int shift = 0, kilo = 0, mega = 0;
  while (end > 0 && std::strchr("KkMm", text[end - 1]) != nullptr) {
    const bool is_kilo = text[end - 1] == 'K' || text[end - 1] == 'k';
    if ((is_kilo ? kilo++ : mega++) > 0) return NUMBER_NOT_A_NUMBER;
    shift += is_kilo ? 10 : 20;
    end--;
  }
  long long count = 0;
  const std::string digits = text.substr(0, end);
  if (digits.empty() || digits[0] == '+') return NUMBER_NOT_A_NUMBER;
  // A negative size is a number, but below every size.
  const NumberStatus status = ParseWholeNumber(digits, 0, LLONG_MAX, &count);
  if (status != NUMBER_OK) return status;
  const auto unscaled = static_cast<unsigned long long>(count);
  if (unscaled > (high >> shift)) return NUMBER_OUT_OF_RANGE;
  *value = unscaled << shift;
  return NUMBER_OK;
}

NumberStatus ParseClockNumber(const std::string& text, long long low, long long high, long long* value) {
  const std::size_t colon = text.find(':');
  long long first = 0, second = 0;
  if (colon == std::string::npos) return ParseWholeNumber(text, low, high, value);
  const std::string before = text.substr(0, colon), after = text.substr(colon + 1);
  // Both parts are plain digits; the second counts below 60 only by convention, so any is taken.
  if (before.empty() || before[0] == '-' || before[0] == '+' || after.empty() || after[0] == '-' ||
      after[0] == '+')
    return NUMBER_NOT_A_NUMBER;
  NumberStatus status = ParseWholeNumber(before, 0, high / 60 + 1, &first);
  if (status == NUMBER_OK) status = ParseWholeNumber(after, 0, high, &second);
  if (status != NUMBER_OK) {
    // Out of range unless a part is no number at all.
    long long ignored;
    if (ParseWholeNumber(before, 0, LLONG_MAX, &ignored) == NUMBER_NOT_A_NUMBER ||
        ParseWholeNumber(after, 0, LLONG_MAX, &ignored) == NUMBER_NOT_A_NUMBER)
      return NUMBER_NOT_A_NUMBER;
    return NUMBER_OUT_OF_RANGE;
  }
  const long long number = first * 60 + second;
  if (number < low || number > high) return NUMBER_OUT_OF_RANGE;
  *value = number;
  return NUMBER_OK;
}

bool RefuseNumber(NumberStatus status, const std::string& command, const std::string& text, const char* low,
                  const char* high) {
  if (status == NUMBER_OK) return false;
  if (status == NUMBER_NOT_A_NUMBER)
    PrintFiltered(0xfff, "ERROR.  %s: \"%s\" is not a number; nothing changed.\n", command.c_str(), text.c_str());
  else
    PrintFiltered(0xfff, "ERROR.  %s: %s is out of range (%s to %s); nothing changed.\n", command.c_str(), text.c_str(),
                  low, high);
  return true;
}

bool ReadWholeNumber(const std::string& command, const std::string& text, long long low, long long high,
                     long long* value) {
  return !RefuseNumber(ParseWholeNumber(text, low, high, value), command, text, std::to_string(low).c_str(),
                       std::to_string(high).c_str());
}

bool ReadDecimalNumber(const std::string& command, const std::string& text, double low, double high, double* value) {
  char low_text[32], high_text[32];
  std::snprintf(low_text, sizeof low_text, "%.10g", low);
  std::snprintf(high_text, sizeof high_text, "%.10g", high);
  return !RefuseNumber(ParseDecimalNumber(text, low, high, value), command, text, low_text, high_text);
}

}  // namespace output
