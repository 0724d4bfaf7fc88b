/*
 * Runs the code signature verifier over files from the fixture folder and compares each verdict,
 * and a part of its reason, with a table. The first test keeps one publisher and varies the file;
 * the second varies the publisher's name and root. Both go through verifyEach(), which makes one
 * verifier per publisher and asks it about each row.
 */
#include "check.h"
#include "fixtures.h"

#include "codesignature.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

using kelvra::platform::createCodeSignatureVerifier;
using kelvra::platform::Publisher;

namespace {

std::filesystem::path fixture(const char *name) {
    return std::filesystem::path(kelvra::test::fixtureFolder) / name;
}

// A file that cannot be opened gives an empty string here, not an exception; the first check of
// the first test notices that for the root.
std::string pem(const char *name) {
    std::ifstream file(std::filesystem::path(kelvra::test::pkiFolder) / (std::string(name) + ".pem"),
                       std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

const Publisher testPublisher{kelvra::test::publisherName, pem("root")};

struct Case {
    const char *name;
    const char *file;
    bool trusted;
    const char *reason; ///< a part of the reason a refusal must give
};

void verifyEach(const Publisher &publisher, const std::vector<Case> &cases) {
    const auto verifier = createCodeSignatureVerifier(publisher);
    for (const auto &c : cases) {
        kelvra::test::Row row(c.name);
        const auto verdict = verifier->verify(fixture(c.file));
        CHECK_EQ(verdict.trusted, c.trusted);
        // A trusted file must come with an empty reason. For a refusal only a part is compared, so
        // the rest of the wording is free. That part must not be empty: find("") succeeds on every
        // string, and the check would prove nothing.
        if (c.trusted)
            CHECK_EQ(verdict.reason, std::string());
        else
            CHECK(verdict.reason.find(c.reason) != std::string::npos);
        // Printed for passing rows too, so the log shows the full reason, of which the table holds
        // only a part.
        std::printf("  %-28s %s %s\n", c.name, verdict.trusted ? "trusted" : "refused",
                    verdict.reason.c_str());
    }
}

} // namespace

KELVRA_TEST(onlyIntactFilesOfThePublisherAreTrusted) {
    CHECK(testPublisher.rootPem.starts_with("-----BEGIN CERTIFICATE-----"));
    // verify() has to answer with a refusal even for a missing file; an exception would end the
    // case at that row and leave the later ones unchecked.
    verifyEach(testPublisher,
               {
                   {"signed DLL", "Kelvra.dll", true, ""},
                   {"signed EXE", "kelvra_cli.exe", true, ""},
                   {"tampered after signing", "Kelvra-tampered.dll", false, "changed after it was signed"},
                   {"unsigned", "Kelvra-unsigned.dll", false, "not signed"},
                   {"other publisher", "Kelvra-other-publisher.dll", false, "not by the publisher"},
                   {"self-signed", "Kelvra-self-signed.dll", false, "root that is not trusted"},
                   {"no code-signing usage", "Kelvra-no-codesign.dll", false, "not meant for code signing"},
                   {"expired", "Kelvra-expired.dll", false, "not valid at the time of signing"},
                   {"truncated signature", "Kelvra-truncated-signature.dll", false, "WinVerifyTrust"},
                   {"truncated header", "Kelvra-truncated-header.dll", false, "WinVerifyTrust"},
                   {"not a PE file", "not-a-program.txt", false, "WinVerifyTrust"},
                   {"missing file", "missing.dll", false, "WinVerifyTrust"},
               });
}

KELVRA_TEST(theConfiguredPublisherDecides) {
    struct Configuration {
        const char *name;
        Publisher publisher;
        Case expectation;
    };
    const std::string name = kelvra::test::publisherName;
    // Both "another publisher" entries use the same name and root: Kelvra.dll is refused and
    // Kelvra-other-publisher.dll passes, so the name decides while the root stays the same. The
    // entry with one added blank expects a refusal, which rules out trimming before the
    // comparison.
    const std::vector<Configuration> configurations{
        {"no publisher root", {name, ""}, {"test root untrusted", "Kelvra.dll", false, "root"}},
        {"another root", {name, pem("self-signed")}, {"test root untrusted", "Kelvra.dll", false, "root"}},
        {"another publisher",
         {"Unrelated Software Publisher", pem("root")},
         {"our file refused", "Kelvra.dll", false, "not by the publisher"}},
        {"another publisher",
         {"Unrelated Software Publisher", pem("root")},
         {"its own file trusted", "Kelvra-other-publisher.dll", true, ""}},
        {"name with a trailing blank",
         {name + " ", pem("root")},
         {"compared exactly", "Kelvra.dll", false, "not by the publisher"}},
        {"no publisher name",
         {"", pem("root")},
         {"every file refused", "Kelvra.dll", false, "No publisher name"}},
        {"unreadable root",
         {name, "-----BEGIN CERTIFICATE-----\nbroken\n-----END CERTIFICATE-----\n"},
         {"everything refused", "Kelvra.dll", false, "not a readable PEM certificate"}},
    };
    for (const auto &configuration : configurations) {
        // verifyEach() adds its own row inside this one, so a failure reads "[another root] [test
        // root untrusted]".
        kelvra::test::Row row(configuration.name);
        verifyEach(configuration.publisher, {configuration.expectation});
    }
}
