/*
 * Feeds folderWasChosen() result codes for a shown dialog and checks which of three ways it
 * answers: true, false or a FolderPickerError that carries the code.
 */
#include "check.h"

#include "folderpicker.h"
#include "win/dialogresult.h"
#include "win/wintext.h"

#include <vector>

using kelvra::platform::FolderPickerError;

KELVRA_TEST(showResultMeansChosenCancelledOrFailed) {
    enum class Outcome { Chosen, Cancelled, Fails };
    struct Case {
        const char *name;
        HRESULT shown;
        Outcome outcome;
    };
    // In this table only the cancelled code, 0x800704C7, may give false; E_ABORT has to throw like
    // the other failures.
    const std::vector<Case> cases{
        {"S_OK", S_OK, Outcome::Chosen},
        {"cancelled", HRESULT_FROM_WIN32(ERROR_CANCELLED), Outcome::Cancelled},
        {"E_FAIL", E_FAIL, Outcome::Fails},
        {"E_OUTOFMEMORY", E_OUTOFMEMORY, Outcome::Fails},
        {"invalid owner window", HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE), Outcome::Fails},
        {"E_ABORT", E_ABORT, Outcome::Fails},
    };
    for (const auto &c : cases) {
        kelvra::test::Row row(c.name);
        bool chosen = false;
        // chosen stays false when the call throws, so it is compared only in the branch without an
        // error.
        const auto error = kelvra::test::thrown<FolderPickerError>(
            [&] { chosen = kelvra::platform::win::folderWasChosen(c.shown); });
        CHECK_EQ(error.has_value(), c.outcome == Outcome::Fails);
        if (error) {
            // HRESULT is a signed long: E_FAIL, 0x80004005, is negative, and hexCode() gets the
            // same bits as unsigned.
            CHECK_EQ(error->code(), static_cast<long>(c.shown));
            const std::string hex = kelvra::platform::win::hexCode(static_cast<unsigned long>(c.shown));
            CHECK(std::string(error->what()).find(hex) != std::string::npos);
        } else {
            CHECK_EQ(chosen, c.outcome == Outcome::Chosen);
        }
    }
}
