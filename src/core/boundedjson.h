#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <string_view>

namespace kelvra {

/// Text that parseBoundedJson() refuses: not JSON, or nested too deeply. The message gives the byte
/// position and at most 40 characters of the text, never more of what came from outside.
class MalformedJson : public std::runtime_error {
public:
    explicit MalformedJson(const std::string &message, const std::string &excerpt = {})
        : std::runtime_error(excerpt.empty() ? message : message + ", after \"" + excerpt + "\""),
          m_message(message) {}
    /// The message without the excerpt, for text that must not reach a log (the settings store's).
    const std::string &withoutExcerpt() const noexcept { return m_message; }

private:
    std::string m_message;
};

/// How many arrays and objects may enclose one another. Deeper text is refused while it is parsed, so
/// nothing that later walks the value recursively (dump, comparison, copy) can exhaust a thread's stack,
/// even the 1 MB of a Windows main thread.
inline constexpr int kMaximumJsonDepth = 64;

/// Parses JSON that came from outside the program (a server's answer, a file on disk) into members in
/// document order, in time linear in the text's length whatever it holds:
/// - a member name given twice keeps its first place and its last value;
/// - a number beyond the range of a double (1e400) is held as an infinite floating-point number, of
///   the sign it was written with: it is still a number, so a reader that ignores the member or drops
///   numbers does so, and one that wants a finite number finds none (dump() writes it as null);
/// - nesting deeper than kMaximumJsonDepth throws MalformedJson, as does any text that is not JSON.
nlohmann::ordered_json parseBoundedJson(std::string_view text);

} // namespace kelvra
