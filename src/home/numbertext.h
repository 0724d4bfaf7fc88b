#pragma once

#include <QString>

#include <optional>

namespace kelvra::home {

/// The text a setting value is stored as: the shortest decimal text that reads back as exactly the
/// same number, with ".0" after a whole number ("50.0", "37.85"). Not-a-number and the infinities are
/// written "NaN", "Infinity" and "-Infinity", so that readNumber() takes back everything written here.
QString numberText(double value);

/// Reads a decimal number: optional white space around it, an optional sign, digits with an optional
/// fractional part and an optional exponent; the words "NaN", "Infinity" and "-Infinity" also read as
/// numbers. Anything else reads as nothing.
std::optional<double> readNumber(const QString &text);

/// What a text field shows for a value: the value rounded to the nearest whole number, halves away
/// from zero, without a fractional part (37.85 shows as "38", 62.5 as "63").
QString roundedText(double value);

} // namespace kelvra::home
