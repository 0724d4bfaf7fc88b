/*
 * Turns the server's answer into a JSON object and reads whole-number versions out of it. The
 * "content-type" header decides how the bytes become text; that text goes through the bounded JSON
 * parser, and the resulting object is kept for version() to look members up in. Bad headers,
 * undecodable bytes, malformed JSON and unusable numbers are all reported as ManifestError. A
 * version is checked when it is asked for, so parsing can succeed on a manifest whose members are
 * missing or of the wrong type.
 */
#include "manifest.h"

#include "core/boundedjson.h"

#include <QStringDecoder>

#include <array>
#include <cmath>
#include <limits>

namespace kelvra::autoupdate {
namespace {

// Latin1 is also the fallback when the header is absent, has no charset parameter or names a
// charset that is not in the table below.
enum class Charset { Utf8, Latin1, Ascii };

struct CharsetName {
    QByteArrayView name;
    Charset charset;
};

// The IANA character set registry's names and aliases of the three charsets the server may use.
constexpr std::array kCharsetNames{
    CharsetName{"UTF-8", Charset::Utf8},
    CharsetName{"csUTF8", Charset::Utf8},
    CharsetName{"ISO_8859-1:1987", Charset::Latin1},
    CharsetName{"iso-ir-100", Charset::Latin1},
    CharsetName{"ISO_8859-1", Charset::Latin1},
    CharsetName{"ISO-8859-1", Charset::Latin1},
    CharsetName{"latin1", Charset::Latin1},
    CharsetName{"l1", Charset::Latin1},
    CharsetName{"IBM819", Charset::Latin1},
    CharsetName{"CP819", Charset::Latin1},
    CharsetName{"csISOLatin1", Charset::Latin1},
    CharsetName{"US-ASCII", Charset::Ascii},
    CharsetName{"iso-ir-6", Charset::Ascii},
    CharsetName{"ANSI_X3.4-1968", Charset::Ascii},
    CharsetName{"ANSI_X3.4-1986", Charset::Ascii},
    CharsetName{"ISO_646.irv:1991", Charset::Ascii},
    CharsetName{"ISO646-US", Charset::Ascii},
    CharsetName{"us", Charset::Ascii},
    CharsetName{"IBM367", Charset::Ascii},
    CharsetName{"cp367", Charset::Ascii},
    CharsetName{"csASCII", Charset::Ascii},
};

/// Reads a "content-type" value by the HTTP grammar: type "/" subtype *( OWS ";" OWS [ name "="
/// ( token / quoted-string ) ] ), and answers the value of its charset parameter.
class ContentTypeReader {
public:
    // Keeps a reference to the value, which must outlive the reader.
    explicit ContentTypeReader(const QByteArray &value) : m_value(value) {}

    // Consumes the value from the current position, so a reader can be asked once. For text/plain;
    // charset="utf-8" it passes the type and subtype, then the semicolon, and returns utf-8
    // without the quotes.
    std::optional<QByteArray> charset() {
        skipWhitespace();
        token();
        expect('/');
        token();
        std::optional<QByteArray> charset;
        for (skipWhitespace(); !atEnd(); skipWhitespace()) {
            expect(';');
            skipWhitespace();
            // Empty parameters are allowed: "a/b;; charset=utf-8" and a trailing semicolon both
            // parse.
            if (atEnd() || peek() == ';')
                continue;
            const QByteArray name = token();
            expect('=');
            const QByteArray value = !atEnd() && peek() == '"' ? quotedString() : token();
            // The first charset wins. Reading goes on after it, so a syntax error later in the
            // header still fails the whole value.
            if (!charset && name.compare("charset", Qt::CaseInsensitive) == 0)
                charset = value;
        }
        return charset;
    }

private:
    static bool isTokenCharacter(char c) {
        static constexpr QByteArrayView kSymbols = "!#$%&'*+-.^_`|~";
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               kSymbols.contains(c);
    }

    bool atEnd() const { return m_position >= m_value.size(); }
    char peek() const { return m_value.at(m_position); }

    [[noreturn]] void fail() const {
        // The header comes from the server: at most its first 40 characters go into the message.
        constexpr qsizetype kShown = 40;
        const QByteArray shown = m_value.size() > kShown ? m_value.left(kShown) + "..." : m_value;
        throw ManifestError("The \"content-type\" header \"" + shown.toStdString() + "\" cannot be parsed");
    }

    void skipWhitespace() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t'))
            ++m_position;
    }

    void expect(char c) {
        if (atEnd() || peek() != c)
            fail();
        ++m_position;
    }

    // A token has at least one character; an empty one fails, which also catches a value that ends
    // where a name or parameter value is due.
    QByteArray token() {
        const qsizetype start = m_position;
        while (!atEnd() && isTokenCharacter(peek()))
            ++m_position;
        if (m_position == start)
            fail();
        return m_value.mid(start, m_position - start);
    }

    QByteArray quotedString() {
        expect('"');
        QByteArray text;
        while (!atEnd() && peek() != '"') {
            char c = peek();
            ++m_position;
            // A backslash makes the next character literal, so an escaped quote does not end the
            // string. The escaped character still has to pass the control-character test below.
            if (c == '\\') {
                if (atEnd())
                    fail();
                c = peek();
                ++m_position;
            }
            // Where char is signed, bytes from 0x80 up are negative and would look like control
            // characters without this conversion.
            const auto byte = static_cast<unsigned char>(c);
            if ((byte < 0x20 && c != '\t') || byte == 0x7F)
                fail();
            text += c;
        }
        // Fails when the value ended before the closing quote.
        expect('"');
        return text;
    }

    const QByteArray &m_value;
    qsizetype m_position = 0;
};

// An unknown charset name falls back to Latin1, but a header that breaks the grammar throws from
// the reader.
Charset charsetOf(const std::optional<QByteArray> &contentType) {
    if (!contentType)
        return Charset::Latin1;
    const std::optional<QByteArray> name = ContentTypeReader(*contentType).charset();
    if (!name)
        return Charset::Latin1;
    for (const CharsetName &known : kCharsetNames) {
        if (known.name.compare(*name, Qt::CaseInsensitive) == 0)
            return known.charset;
    }
    return Charset::Latin1;
}

[[noreturn]] void throwInvalid(const char *charset) {
    throw ManifestError(std::string("The versions manifest is not valid ") + charset + " text");
}

} // namespace

QString decodeBody(const QByteArray &body, const std::optional<QByteArray> &contentType) {
    switch (charsetOf(contentType)) {
    case Charset::Utf8: {
        // Stateless: a sequence cut off at the end is an error, not state kept for more input.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString text = decoder(body);
        if (decoder.hasError())
            throwInvalid("UTF-8");
        return text;
    }
    case Charset::Ascii:
        for (const char c : body) {
            if (static_cast<unsigned char>(c) > 0x7F)
                throwInvalid("US-ASCII");
        }
        break;
    case Charset::Latin1:
        break;
    }
    // Every byte is a Latin-1 character, and US-ASCII is its lower half.
    return QString::fromLatin1(body);
}

Manifest Manifest::parse(const QByteArray &body, const std::optional<QByteArray> &contentType) {
    // The parser gets UTF-8 whatever the server sent: the Latin-1 byte E9 becomes the two bytes C3
    // A9.
    const std::string text = decodeBody(body, contentType).toStdString();
    nlohmann::ordered_json document;
    try {
        document = parseBoundedJson(text);
    } catch (const MalformedJson &e) {
        throw ManifestError(std::string("The versions manifest is ") + e.what());
    }
    if (!document.is_object())
        throw ManifestError("The versions manifest is not a JSON object but a JSON " +
                            std::string(document.type_name()));
    return Manifest(std::move(document));
}

// Messages name what a member holds by its JSON type, never by its content: the content comes from the
// server and may be of any size and depth.
Version Manifest::version(const std::string &member) const {
    const auto found = m_object.find(member);
    if (found == m_object.end())
        throw ManifestError("The versions manifest has no \"" + member + "\"");
    const std::string name = "The versions manifest's \"" + member + "\"";
    // Must come before the signed test, because is_number_integer() is true for unsigned values
    // too. The comparison is made unsigned, so that 9223372036854775808 is refused instead of
    // wrapping to a negative version; 9223372036854775807 is still accepted.
    if (found->is_number_unsigned()) {
        if (found->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<Version>::max()))
            throw ManifestError(name + " is out of range");
        return found->get<Version>();
    }
    // What remains here is a signed integer. Negative values are returned as they are; the sign is
    // left to the caller.
    if (found->is_number_integer())
        return found->get<Version>();
    if (!found->is_number())
        throw ManifestError(name + " is not a number but a JSON " + found->type_name());
    // Numbers held as floating point are accepted when they are whole: 3.0 gives 3, while 3.5 is
    // refused.
    const double value = found->get<double>();
    // Infinity equals its own truncation, so the whole-number test below would let it through.
    if (!std::isfinite(value))
        throw ManifestError(name + " is not a number: it lies beyond the range of a double");
    if (std::trunc(value) != value)
        throw ManifestError(name + " is not a whole number");
    // 2^63 is the first double above the range; every whole double below it converts exactly.
    constexpr double kLimit = 9223372036854775808.0;
    // The limits differ on purpose: -2^63 is itself a valid Version, 2^63 is not. Converting a
    // double outside the range would be undefined behaviour, so this has to precede the cast.
    if (value >= kLimit || value < -kLimit)
        throw ManifestError(name + " is out of range");
    return static_cast<Version>(value);
}

} // namespace kelvra::autoupdate
