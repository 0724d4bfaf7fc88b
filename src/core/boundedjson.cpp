#include "boundedjson.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace kelvra {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t kExcerptLength = 40;

/// Up to 40 characters of the text before position, with anything but printable ASCII shown as "?".
std::string excerptBefore(std::string_view text, std::size_t position) {
    const std::size_t end = std::min(position, text.size());
    const std::size_t start = end > kExcerptLength ? end - kExcerptLength : 0;
    std::string excerpt(text.substr(start, end - start));
    for (char &c : excerpt) {
        if (c < 0x20 || c > 0x7E)
            c = '?';
    }
    return excerpt;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

/// The JSON grammar of a number: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(std::string_view token) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < token.size() && isDigit(token[i]))
            ++i;
        return i > start;
    };
    if (i < token.size() && token[i] == '-')
        ++i;
    if (i < token.size() && token[i] == '0')
        ++i;
    else if (!digits())
        return false;
    if (i < token.size() && token[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == token.size();
}

/// Whether a valid JSON number lies beyond the range of a double. A number too small for one
/// (1e-400) is not: it reads as zero, as the parser reads it.
bool overflowsDouble(std::string_view token) {
    double value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc::result_out_of_range)
        return false;
    // Out of range either way: the decimal exponent of the first significant digit tells which way.
    const std::size_t exponentAt = token.find_first_of("eE");
    std::string_view mantissa = token.substr(0, exponentAt);
    if (mantissa.front() == '-')
        mantissa.remove_prefix(1);
    const std::size_t point = mantissa.find('.');
    const std::string_view integer = mantissa.substr(0, point);
    long long leading = static_cast<long long>(integer.size()) - 1;
    if (integer == "0") {
        const std::string_view fraction =
            point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
        const std::size_t significant = fraction.find_first_not_of('0');
        if (significant == std::string_view::npos)
            return false;
        leading = -static_cast<long long>(significant) - 1;
    }
    long long exponent = 0;
    if (exponentAt != std::string_view::npos) {
        std::string_view digits = token.substr(exponentAt + 1);
        const bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
            digits.remove_prefix(1);
        // An exponent too long for a long long is far beyond either limit; its sign alone decides.
        if (std::from_chars(digits.data(), digits.data() + digits.size(), exponent).ec != std::errc())
            return !negative;
        if (negative)
            exponent = -exponent;
    }
    // Compared this way round, an exponent near the limits of a long long cannot overflow the sum.
    return exponent > -leading;
}

/// Finds the numbers beyond the range of a double, which nlohmann's parser refuses outright, and
/// blanks each out to a zero padded with spaces, so that positions in the text stay where they were.
/// Answers their places among the text's numbers (counted from 1) with their signs.
struct OverflowingNumber {
    std::size_t ordinal;
    bool negative;
};

std::vector<OverflowingNumber> blankOutOverflows(std::string &text) {
    std::vector<OverflowingNumber> found;
    std::size_t ordinal = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\')
                    ++i;
            }
            ++i;
        } else if (c == '-' || isDigit(c)) {
            const std::size_t start = i;
            while (i < text.size() &&
                   (isDigit(text[i]) || std::string_view("+-.eE").find(text[i]) != std::string_view::npos))
                ++i;
            ++ordinal;
            const std::string_view token(text.data() + start, i - start);
            if (isJsonNumber(token) && overflowsDouble(token)) {
                found.push_back({ordinal, c == '-'});
                text.replace(start, i - start, std::string(i - start, ' '));
                text[start] = '0';
            }
        } else {
            ++i;
        }
    }
    return found;
}

/// Builds the document from the parser's events. Members are appended without nlohmann's linear
/// search of the object: an index per open object finds a repeated name in constant time.
class DocumentBuilder final : public nlohmann::json_sax<Json> {
public:
    DocumentBuilder(std::string_view text, std::vector<OverflowingNumber> overflows)
        : m_text(text), m_overflows(std::move(overflows)) {}

    Json takeDocument() { return std::move(m_document); }

    bool null() override { return place(nullptr) != nullptr; }
    bool boolean(bool value) override { return place(value) != nullptr; }
    bool number_integer(number_integer_t value) override { return placeNumber(value); }
    bool number_unsigned(number_unsigned_t value) override { return placeNumber(value); }
    bool number_float(number_float_t value, const string_t &) override { return placeNumber(value); }
    bool string(string_t &value) override { return place(std::move(value)) != nullptr; }
    bool binary(binary_t &value) override { return place(Json::binary(std::move(value))) != nullptr; }

    bool start_object(std::size_t) override {
        open(Json::object());
        return true;
    }
    bool key(string_t &name) override {
        Frame &frame = m_open.back();
        auto &members =
            static_cast<Json::object_t::Container &>(frame.container->get_ref<Json::object_t &>());
        const auto [known, added] = frame.memberIndex.try_emplace(name, members.size());
        if (added)
            members.emplace_back(std::move(name), nullptr);
        m_member = &members[known->second].second;
        return true;
    }
    bool end_object() override {
        m_open.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        open(Json::array());
        return true;
    }
    bool end_array() override {
        m_open.pop_back();
        return true;
    }

    bool parse_error(std::size_t position, const std::string &,
                     const nlohmann::detail::exception &) override {
        throw MalformedJson("not JSON: it cannot be read at byte " + std::to_string(position),
                            excerptBefore(m_text, position));
    }

private:
    struct Frame {
        Json *container;
        std::unordered_map<std::string, std::size_t> memberIndex; ///< objects only
    };

    /// Puts value where the document expects the next one; answers where it went.
    Json *place(Json value) {
        if (m_open.empty()) {
            m_document = std::move(value);
            return &m_document;
        }
        Json &container = *m_open.back().container;
        if (container.is_array()) {
            auto &elements = container.get_ref<Json::array_t &>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        *m_member = std::move(value);
        return m_member;
    }

    template <typename Number> bool placeNumber(Number value) {
        ++m_numbers;
        if (m_nextOverflow < m_overflows.size() && m_overflows[m_nextOverflow].ordinal == m_numbers) {
            const double infinity = std::numeric_limits<double>::infinity();
            place(m_overflows[m_nextOverflow++].negative ? -infinity : infinity);
            return true;
        }
        place(value);
        return true;
    }

    void open(Json container) {
        if (m_open.size() >= static_cast<std::size_t>(kMaximumJsonDepth))
            throw MalformedJson("nested deeper than " + std::to_string(kMaximumJsonDepth) +
                                " arrays and objects");
        // Containers enclosing the one being built are not touched until it is closed, so the
        // pointers on the stack stay valid.
        m_open.push_back({place(std::move(container)), {}});
    }

    std::string_view m_text;
    std::vector<OverflowingNumber> m_overflows;
    std::size_t m_nextOverflow = 0;
    std::size_t m_numbers = 0;
    Json m_document;
    std::vector<Frame> m_open;
    Json *m_member = nullptr;
};

} // namespace

nlohmann::ordered_json parseBoundedJson(std::string_view text) {
    std::string parsed(text);
    std::vector<OverflowingNumber> overflows = blankOutOverflows(parsed);
    DocumentBuilder builder(text, std::move(overflows));
    Json::sax_parse(parsed, &builder);
    return builder.takeDocument();
}

} // namespace kelvra
