#include "numbertext.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace kelvra::home {
namespace {

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Outside this band the plain decimal form grows long while the exponent form stays short and
// still reads back; setting values never get there.
bool suitsPlainDecimal(double magnitude) {
    return magnitude == 0.0 || (magnitude >= 1e-7 && magnitude < 1e21);
}

QString nonFiniteText(double value) {
    if (std::isnan(value))
        return QStringLiteral("NaN");
    return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
}

// from_chars reports a decimal number beyond the double range without a value: such a number reads
// as the infinity or the zero it lies towards, by the position of its first significant digit.
double beyondRange(const std::string &number) {
    const bool negative = number.front() == '-';
    const auto exponentAt = number.find_first_of("eE");
    const std::string mantissa = number.substr(0, exponentAt);
    long exponent = 0;
    if (exponentAt != std::string::npos) {
        // Saturates: an exponent of any length only has to tell a huge number from a tiny one.
        for (const char c : number.substr(exponentAt + 1))
            if (c >= '0' && c <= '9')
                exponent = std::min(exponent * 10 + (c - '0'), 1L << 40);
        if (number.find('-', exponentAt) != std::string::npos)
            exponent = -exponent;
    }
    const auto point = mantissa.find('.');
    const auto firstSignificant = mantissa.find_first_of("123456789");
    const long integerEnd = static_cast<long>(point == std::string::npos ? mantissa.size() : point);
    const long order = integerEnd - static_cast<long>(firstSignificant) + exponent;
    const double magnitude = order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

} // namespace

QString numberText(double value) {
    if (!std::isfinite(value))
        return nonFiniteText(value);
    std::array<char, 64> buffer{};
    const auto written =
        suitsPlainDecimal(std::fabs(value))
            ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed)
            : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    QString text = QString::fromLatin1(buffer.data(), written.ptr - buffer.data());
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

std::optional<double> readNumber(const QString &text) {
    const QString word = text.trimmed();
    if (word == u"NaN")
        return std::numeric_limits<double>::quiet_NaN();
    if (word == u"Infinity")
        return std::numeric_limits<double>::infinity();
    if (word == u"-Infinity")
        return -std::numeric_limits<double>::infinity();

    // sign? digits ( "." digits? )? | sign? "." digits, then ( [eE] sign? digits )?
    qsizetype at = 0;
    const auto skipDigits = [&] {
        const qsizetype start = at;
        while (at < word.size() && isDigit(word[at]))
            ++at;
        return at - start;
    };
    if (at < word.size() && (word[at] == u'+' || word[at] == u'-'))
        ++at;
    qsizetype mantissaDigits = skipDigits();
    if (at < word.size() && word[at] == u'.') {
        ++at;
        mantissaDigits += skipDigits();
    }
    if (mantissaDigits == 0)
        return std::nullopt;
    if (at < word.size() && (word[at] == u'e' || word[at] == u'E')) {
        ++at;
        if (at < word.size() && (word[at] == u'+' || word[at] == u'-'))
            ++at;
        if (skipDigits() == 0)
            return std::nullopt;
    }
    if (at != word.size())
        return std::nullopt;

    // from_chars takes no leading plus sign.
    std::string number = word.toStdString();
    if (number.front() == '+')
        number.erase(0, 1);
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range)
        return beyondRange(number);
    return value;
}

QString roundedText(double value) {
    if (!std::isfinite(value))
        return nonFiniteText(value);
    // Adding zero turns a negative zero into zero, so that -0.4 shows as "0".
    const double whole = std::round(value) + 0.0;
    std::array<char, 400> buffer{};
    const auto written =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), whole, std::chars_format::fixed, 0);
    return QString::fromLatin1(buffer.data(), written.ptr - buffer.data());
}

} // namespace kelvra::home
