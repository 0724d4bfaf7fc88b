/*
 * Collects test cases before main() starts, runs them one after another and turns their failures
 * into console lines and the exit code. A failed check is counted in g_failures and printed, and
 * the case then carries on, so one run can report several failures. Live Row objects supply the
 * names put in front of a failure.
 */
#include "check.h"

#include <windows.h>

#include <cstdio>
#include <exception>
#include <vector>

namespace kelvra::test {
namespace {

struct Registered {
    const char *name;
    void (*body)();
};

// TestCase objects are static objects in other source files, whose construction order against this
// file is not fixed; a function-local static exists by the first push_back.
std::vector<Registered> &registry() {
    static std::vector<Registered> cases;
    return cases;
}

// Works as a stack: nested rows print outermost first. Unwinding pops them before main() catches
// an exception, so that failure is printed without a row.
std::vector<std::string> g_rows;
int g_failures = 0;

std::string location() {
    std::string text;
    for (const auto &row : g_rows)
        text += " [" + row + "]";
    return text;
}

} // namespace

TestCase::TestCase(const char *name, void (*body)()) {
    registry().push_back({name, body});
}

Row::Row(std::string name) {
    g_rows.push_back(std::move(name));
}

Row::~Row() {
    g_rows.pop_back();
}

void check(bool passed, std::string_view expression, const std::source_location &where) {
    if (!passed)
        checkFailed(expression, "", where);
}

void checkFailed(std::string_view expression, const std::string &detail, const std::source_location &where) {
    ++g_failures;
    std::printf("FAIL%s %s:%u: %.*s%s%s\n", location().c_str(), where.file_name(),
                static_cast<unsigned>(where.line()), static_cast<int>(expression.size()), expression.data(),
                detail.empty() ? "" : ": ", detail.c_str());
}

std::string printable(const std::string &text) {
    return '"' + text + '"';
}

std::string printable(const std::wstring &text) {
    // WideCharToMultiByte fails on a source length of 0.
    if (text.empty())
        return "\"\"";
    const int size = static_cast<int>(text.size());
    // The first call only measures. With an explicit source length, neither call counts or writes
    // a terminator.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
    return printable(utf8);
}

// wchar_t is 16 bits wide on Windows, so the units copy over one to one and surrogate pairs
// survive.
std::string printable(const std::u16string &text) {
    return printable(std::wstring(text.begin(), text.end()));
}

} // namespace kelvra::test

int main() {
    using namespace kelvra::test;
    // Wine and Windows consoles differ in their code page; the harness prints UTF-8.
    SetConsoleOutputCP(CP_UTF8);
    int failedCases = 0;
    for (const auto &test : registry()) {
        const int before = g_failures;
        try {
            test.body();
        } catch (const std::exception &error) {
            checkFailed(test.name, std::string("unexpected exception: ") + error.what(),
                        std::source_location::current());
        } catch (...) {
            checkFailed(test.name, "unexpected exception of an unknown type",
                        std::source_location::current());
        }
        // Three failed checks in one case still make one failed case.
        const bool passed = g_failures == before;
        failedCases += passed ? 0 : 1;
        std::printf("%s %s\n", passed ? "PASS" : "FAIL", test.name);
    }
    std::printf("%d of %zu test cases failed\n", failedCases, registry().size());
    std::fflush(stdout);
    return failedCases == 0 ? 0 : 1;
}
