/*
 * Checks that unprotect() gives back what protect() was given, byte for byte, and that a damaged
 * or foreign blob ends in a DataProtectionError with a message and a code. Both tests share one
 * protection object, and the second derives most of its bad blobs from a good one made on the
 * spot.
 */
#include "check.h"

#include "dataprotection.h"

#include <string>
#include <vector>

using kelvra::platform::DataProtectionError;

namespace {

const auto protection = kelvra::platform::createDataProtection(u"Kelvra", u"Kelvra Launcher");

struct Sample {
    const char *name;
    std::string plain;
};

// The literal is split after \x9C because the hex escape would otherwise take the "be" that
// follows as more digits. The NUL sample passes its length of 4; without it the string would end
// after "a".
const std::vector<Sample> samples{
    {"ASCII", R"({"battlebornPath":"C:\\Games\\Battleborn","FOV":"90"})"},
    {"non-ASCII", "{\"battlebornPath\":\"D:\\\\Spiele\\\\\xC3\x9C"
                  "berall \xE6\xB8\xB8\xE6\x88\x8F \xF0\x9F\x8E\xAE\"}"},
    {"empty", ""},
    {"NUL bytes", std::string("a\0b\0", 4)},
};

} // namespace

KELVRA_TEST(roundTripGivesBackTheBytes) {
    for (const auto &sample : samples) {
        kelvra::test::Row row(sample.name);
        const std::string blob = protection->protect(sample.plain);
        CHECK(!blob.empty());
        // An empty string is found at position 0 of any blob, so the check would fail for that
        // sample.
        if (!sample.plain.empty())
            CHECK(blob.find(sample.plain) == std::string::npos);
        CHECK_EQ(protection->unprotect(blob), sample.plain);
    }
}

KELVRA_TEST(unreadableBlobFailsWithTheUnprotectMessage) {
    const std::string blob = protection->protect(samples.front().plain);
    std::string flippedInPayload = blob;
    // XOR with a non-zero value is certain to change the byte.
    flippedInPayload[flippedInPayload.size() / 2] ^= 0x5A;
    std::string flippedAtEnd = blob;
    flippedAtEnd.back() ^= 0x01;

    // In these rows plain holds a blob, not plain text.
    const std::vector<Sample> unreadable{
        {"damaged in the middle", flippedInPayload},
        {"damaged at the end", flippedAtEnd},
        {"truncated", blob.substr(0, blob.size() / 2)},
        {"last byte missing", blob.substr(0, blob.size() - 1)},
        {"empty", ""},
        {"not a blob", R"({"battlebornPath":"C:\\Games"})"},
    };
    for (const auto &sample : unreadable) {
        kelvra::test::Row row(sample.name);
        const auto error =
            kelvra::test::thrown<DataProtectionError>([&] { protection->unprotect(sample.plain); });
        CHECK(error.has_value());
        if (error) {
            CHECK(std::string(error->what()).starts_with("Failure on CryptUnprotectData() (error code "));
            CHECK(error->code() != 0);
        }
    }
}
