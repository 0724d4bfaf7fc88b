/*
 * Checks parseBoundedJson from two sides: texts it must accept and texts it must refuse with
 * MalformedJson. Qt Test runs each "_data" function first and then its namesake once per row, so
 * the column names there must match the QFETCH names. An accepted document goes through
 * describe(), whose text is compared whole, so a change of number kind or member order fails the
 * row. A refused text is judged by its exception's message.
 */
#include "core/boundedjson.h"

#include <QFile>
#include <QTest>

#include <cmath>
#include <string>

using kelvra::MalformedJson;
using kelvra::parseBoundedJson;
using Json = nlohmann::ordered_json;

namespace {

/// The document as compact text in member order, with each number marked by its kind, so that a
/// test sees what the parser made of it: "i:2" (integer), "u:…" (unsigned), "f:…" (floating point),
/// "+inf" and "-inf".
std::string describe(const Json &value) {
    switch (value.type()) {
    case Json::value_t::object: {
        std::string text = "{";
        // A size above 1 means a member already follows the opening brace, so a comma is due.
        // Dumping the name as JSON quotes and escapes it.
        for (const auto &[name, member] : value.items())
            text += (text.size() > 1 ? "," : "") + Json(name).dump() + ":" + describe(member);
        return text + "}";
    }
    case Json::value_t::array: {
        std::string text = "[";
        for (const Json &element : value)
            text += (text.size() > 1 ? "," : "") + describe(element);
        return text + "]";
    }
    case Json::value_t::number_integer:
        return "i:" + value.dump();
    case Json::value_t::number_unsigned:
        return "u:" + value.dump();
    case Json::value_t::number_float: {
        const double number = value.get<double>();
        // dump() writes an infinite number as null, which would look like a real null here.
        if (std::isinf(number))
            return number > 0 ? "+inf" : "-inf";
        return "f:" + value.dump();
    }
    default:
        return value.dump();
    }
}

// An unreadable file yields text that is not JSON, so a missing fixture fails its row in both
// tests.
QByteArray fixture(const char *name) {
    QFile file(QStringLiteral(KELVRA_TEST_DATA_DIR "/json/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing fixture");
}

} // namespace

class TestBoundedJson : public QObject {
    Q_OBJECT

private slots:
    void parses_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("document");
        const auto row = [](const char *tag, const QByteArray &text, const QByteArray &document) {
            QTest::newRow(tag) << text << document;
        };

        row("members in document order", R"({"b": 1, "a": [true, null, "x"]})",
            R"({"b":u:1,"a":[true,null,"x"]})");
        row("a repeated name keeps its first place and its last value", R"({"a": 1, "b": 2, "a": 3})",
            R"({"a":u:3,"b":u:2})");
        row("repeated names inside nested objects", R"({"o": {"k": 1, "k": {"k": 2, "k": 3}}})",
            R"({"o":{"k":{"k":u:3}}})");
        row("numbers of every kind", "[-2, 18446744073709551615, 2.5, 1e0, 1e-400]",
            "[i:-2,u:18446744073709551615,f:2.5,f:1.0,f:0.0]");
        row("1e400 is an infinite number", R"({"n": 1e400})", R"({"n":+inf})");
        row("-1e400 is a negative infinite one", R"({"n": -1E+400})", R"({"n":-inf})");
        row("the largest double stays finite", "[1.7976931348623157e308]", "[f:1.7976931348623157e+308]");
        row("just beyond it is not", "[1.8e308]", "[+inf]");
        // The fraction shifts the exponent: these are 1e395, still too large for a double, and
        // 1e-405, which underflows to zero.
        row("a fraction with a large exponent", "[0.00001e400, 0.00001e-400]", "[+inf,f:0.0]");
        row("an integer of 400 digits", "[" + QByteArray(400, '9') + "]", "[+inf]");
        row("an exponent beyond any integer", "[1e99999999999999999999999, 1e-99999999999999999999999]",
            "[+inf,f:0.0]");
        // The exponents fit a long long only until the digits are counted in:
        // 0.001e-9223372036854775807 is 1e-9223372036854775810, below the type's minimum.
        row("an exponent at the limit of a long long",
            "[5555555e9223372036854775807, 0.001e-9223372036854775807, 1e-9223372036854775807]",
            "[+inf,f:0.0,f:0.0]");
        row("each overflow in its place among other numbers", "[1, 1e400, {\"x\": 2, \"y\": -1e999}, 3]",
            R"([u:1,+inf,{"x":u:2,"y":-inf},u:3])");
        // The escaped quote in "t" does not end the string, so the 1e400 after it must stay text;
        // only "n" overflows.
        row("numbers inside strings are text", "{\"s\": \"1e400\", \"t\": \"a\\\"1e400\", \"n\": 1e400}",
            "{\"s\":\"1e400\",\"t\":\"a\\\"1e400\",\"n\":+inf}");
        // The object is the first level and the 63 arrays are the rest.
        row("64 levels", fixture("nested-64.json"),
            "{\"launcher\":" + QByteArray(63, '[') + QByteArray(63, ']') + "}");
        row("a top-level scalar", "  7 ", "u:7");
    }

    void parses() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, document);
        QCOMPARE(QByteArray::fromStdString(describe(parseBoundedJson(text.toStdString()))), document);
    }

    // The error column holds only a fragment of the expected message.
    void refuses_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        const auto row = [](const char *tag, const QByteArray &text, const QString &error) {
            QTest::newRow(tag) << text << error;
        };

        row("65 levels", fixture("nested-65.json"), "nested deeper than 64");
        // Deep enough to exhaust the stack of anything that walks it recursively.
        row("75 000 levels", "{\"launcher\": " + QByteArray(75000, '[') + QByteArray(75000, ']') + "}",
            "nested deeper than 64");
        row("65 levels of objects", QByteArray().append(R"({"a":)").repeated(65) + "1" + QByteArray(65, '}'),
            "nested deeper than 64");
        row("not JSON", "launcher=3", "not JSON: it cannot be read at byte 1, after \"l\"");
        // Bytes count from 1: the text has 14, so the error lies one past its end.
        row("cut short", R"({"launcher": 3)", "at byte 15, after \"{\"launcher\": 3\"");
        row("trailing text", "{} {}", "at byte 4");
        row("a number that is not JSON's", "[1e400e5]", "not JSON");
        row("a leading zero", "[01]", "not JSON");
        row("an unclosed string", "{\"a\": \"1e400", "not JSON");
        row("control bytes are not shown", "[\"\x01\"]", "after \"[\"?\"");
        // The 40 characters are the last ones up to the error: 36 x and the four of the closing
        // quote, comma, space and brace.
        row("only 40 characters of the text", "[\"" + QByteArray(100, 'x') + "\", }",
            "after \"" + QString(36, u'x') + "\", }\"");
    }

    void refuses() {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        try {
            const Json document = parseBoundedJson(text.toStdString());
            QFAIL(qPrintable("accepted as " + QString::fromStdString(document.dump())));
        } catch (const MalformedJson &e) {
            const QString message = QString::fromUtf8(e.what());
            QVERIFY2(message.contains(error), e.what());
            // The message stays short however long the input is, even for the 75 000 levels.
            QVERIFY2(message.size() < 120, e.what());
        }
    }
};

QTEST_GUILESS_MAIN(TestBoundedJson)
#include "test_boundedjson.moc"
