#pragma once

// A small test harness for the Windows platform code, which is built without Qt. Each test program
// links check.cpp, whose main() runs every test case and exits non-zero when a check failed.

#include <optional>
#include <source_location>
#include <sstream>
#include <string>
#include <string_view>

namespace kelvra::test {

/// Registers body under name; main() runs the registered cases in order. An exception escaping a
/// case fails it.
struct TestCase {
    TestCase(const char *name, void (*body)());
};

/// Names the table row whose checks follow, for as long as it lives; failures print the name.
class Row {
  public:
    explicit Row(std::string name);
    ~Row();
    Row(const Row &) = delete;
    Row &operator=(const Row &) = delete;
};

void check(bool passed, std::string_view expression, const std::source_location &where);
void checkFailed(std::string_view expression, const std::string &detail, const std::source_location &where);

std::string printable(const std::u16string &text);
std::string printable(const std::wstring &text);
std::string printable(const std::string &text);
template <typename T> std::string printable(const T &value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

template <typename A, typename B>
void checkEqual(const A &actual, const B &expected, std::string_view expression,
                const std::source_location &where) {
    if (!(actual == expected))
        checkFailed(expression, "actual " + printable(actual) + ", expected " + printable(expected), where);
}

/// The exception of type E that body throws, or nothing when it returns normally.
template <typename E, typename F> std::optional<E> thrown(F &&body) {
    try {
        body();
    } catch (const E &error) {
        return error;
    }
    return std::nullopt;
}

} // namespace kelvra::test

#define KELVRA_TEST(name)                                                                                    \
    static void name();                                                                                      \
    static const kelvra::test::TestCase name##_case(#name, name);                                            \
    static void name()

#define CHECK(expression)                                                                                    \
    kelvra::test::check(static_cast<bool>(expression), #expression, std::source_location::current())
#define CHECK_EQ(actual, expected)                                                                           \
    kelvra::test::checkEqual((actual), (expected), #actual " == " #expected, std::source_location::current())
