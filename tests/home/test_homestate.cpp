/*
 * Checks the home page's state object from the outside: tests call its methods, then compare its
 * getters, its signals, the stored settings, the recorded media calls and the text caught from
 * stderr. A typical test sets up a TestHome, writes to the store what start() is to find, starts
 * the state, and calls settle() so that the start-up reads and default writes are over before
 * anything is compared. Each test that starts a state also waits until its update check has
 * failed, because that check uses the updater and must not outlast it. Number parsing, number
 * formatting and the download icon's words are plain functions and are tested from tables without
 * a state.
 */
#include "await.h"
#include "files.h"
#include "home/downloadicon.h"
#include "home/homepagestate.h"
#include "home/numbertext.h"
#include "homedoubles.h"
#include "log/logfile.h"
#include "notifications/notifications.h"
#include "platform/services.h"
#include "scriptedpicker.h"
#include "setup/gamefolder.h"
#include "stderrcapture.h"
#include "store/settingsstore.h"
#include "testhome.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <deque>
#include <limits>
#include <memory>

using kelvra::AutoUpdaterState;
using kelvra::home::HomePageState;
using kelvra::store::SettingsStore;
using kelvra::test::await;
using kelvra::test::makeFile;
using Setting = HomePageState::Setting;
using kelvra::Notifications;
using kelvra::test::PickerAnswer;

namespace {

// Marks a row whose key is not written at all. It has to differ from "", which is a stored but
// empty text and leads to another outcome: an absent X gets its default written, an empty one is
// reported and left as it is.
const QString kAbsent = QStringLiteral("<absent>");
// NaN compares unequal even to itself, so values that may be NaN go through sameNumber() instead
// of ==.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

/// Where each setting is stored.
QString keyOf(Setting setting) {
    // The keys are spelled out here rather than taken from the page, so a key changed there
    // without moving the stored values makes the comparisons fail. Without a default label, a
    // compiler can warn when a new setting has no case.
    switch (setting) {
    case Setting::MouseSensitivityX:
        return "mouseSensitivityX";
    case Setting::MouseSensitivityY:
        return "mouseSensitivityY";
    case Setting::FieldOfView:
        return "FOV";
    case Setting::Subtitles:
        return "subtitles";
    case Setting::MenuMusic:
        return "menuMusic";
    }
    return {};
}

/// A setting's value as a number (switches as 0 and 1) and its field's text ("" for a switch).
double valueOf(const HomePageState &state, Setting setting) {
    // The two switches return bool, which converts to exactly 0.0 or 1.0, so one double column in
    // the tables serves number rows and switches alike.
    switch (setting) {
    case Setting::MouseSensitivityX:
        return state.mouseSensitivityXValue();
    case Setting::MouseSensitivityY:
        return state.mouseSensitivityYValue();
    case Setting::FieldOfView:
        return state.fovValue();
    case Setting::Subtitles:
        return state.subtitlesEnabled();
    case Setting::MenuMusic:
        return state.menuMusicEnabled();
    }
    return kNaN;
}

// Besides the final comparison, settingRows() uses this for its "enter" event: the text handed
// over on Enter is the one the field holds at that moment.
QString fieldTextOf(const HomePageState &state, Setting setting) {
    switch (setting) {
    case Setting::MouseSensitivityX:
        return state.mouseSensitivityXController()->text();
    case Setting::MouseSensitivityY:
        return state.mouseSensitivityYController()->text();
    case Setting::FieldOfView:
        return state.fovController()->text();
    case Setting::Subtitles:
    case Setting::MenuMusic:
        break;
    }
    return {};
}

// Builds a store of its own and waits for the answer, so it shows what has been stored, not what
// the page believes. An empty optional is unequal to every QString, so comparing the result with a
// text also proves that the key is there.
std::optional<QString> storedUnder(const QString &key) {
    return await(SettingsStore().readValue(key));
}

/// Runs until the state's five reads have been answered and handled: the store answers in the order
/// asked, so a read asked now is answered after them. The writes they issued are done once a second
/// read, asked after them, is answered.
void settle() {
    // The values read are dropped, as only the place of the two reads in the store's order counts.
    // With one read the defaults could still be on their way when a test goes on.
    storedUnder("battlebornPath");
    storedUnder("battlebornPath");
}

/// Runs until the updater's check against the closed port has ended, which it does with an error
/// report: the check works on the updater, which must therefore outlive it.
void waitForCheck(kelvra::test::StderrCapture &errors) {
    // A failing QVERIFY returns from this helper only: the test is marked as failed, but its
    // caller carries on. The wait keeps the event loop running, which the check needs in order to
    // end.
    QVERIFY(QTest::qWaitFor([&] { return errors.text().contains("versions.json"); }));
}

// Compares exactly, whereas QCOMPARE allows doubles a small tolerance. It treats -0.0 and 0.0 as
// equal, so a test that cares about the sign of zero has to check it separately.
bool sameNumber(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

} // namespace

// Table columns of these types need a registered metatype. The macro belongs at global scope and
// ahead of the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(kelvra::DownloadProgress)
Q_DECLARE_METATYPE(std::deque<PickerAnswer>)

/// Stands in for the desktop's file manager: notes each folder it is asked to show.
class FileManager : public QObject {
    Q_OBJECT

public:
    // Kept in order and with repeats, so comparing the whole list also catches a folder opened
    // twice.
    QList<QUrl> opened;

public slots:
    // QDesktopServices calls this by its name, given as a string, so it must stay a slot taking
    // one QUrl. Renaming it would still compile, and the call would then fail at run time.
    void open(const QUrl &url) { opened << url; }
};

// Qt Test runs the private slots as tests and takes the rows for a test from the slot with the
// same name plus "_data". Tests with a state declare the TestHome first and the state after it;
// locals are destroyed in reverse order, so the state is gone before the home it works in.
class TestHomeState : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test, so the doubles are in place before any
    // HomePageState is built.
    void initTestCase() { kelvra::test::useHomeDoubles(); }

    // Rows marked as no number carry 0.0 only to fill the column; numberTexts() does not look at
    // it for them.
    void numberTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<double>("number");

        QTest::newRow("whole") << "90" << true << 90.0;
        QTest::newRow("fraction") << "37.85" << true << 37.85;
        QTest::newRow("white space and sign") << " \t+75.5\n" << true << 75.5;
        QTest::newRow("negative") << "-3" << true << -3.0;
        QTest::newRow("exponent") << "1.5e2" << true << 150.0;
        QTest::newRow("negative exponent") << "25E-1" << true << 2.5;
        QTest::newRow("no digits before the point") << ".5" << true << 0.5;
        QTest::newRow("no digits after the point") << "5." << true << 5.0;
        // A double ends near 1.8e308. A larger number still counts as a number and becomes
        // infinity; it is not refused.
        QTest::newRow("beyond the largest number") << "1e400" << true << kInfinity;
        // Too small for any double other than zero, so it becomes zero but keeps its minus sign.
        // The sign is what tells this result from an ordinary 0.0.
        QTest::newRow("beyond the smallest number") << "-1e-400" << true << -0.0;
        // The three words are matched exactly, apart from blanks around them: "NaN", "Infinity"
        // and "-Infinity" are read, while "nan" and "+Infinity" are refused, although a plus sign
        // is fine before digits.
        QTest::newRow("not a number") << "NaN" << true << kNaN;
        QTest::newRow("infinity") << " Infinity " << true << kInfinity;
        QTest::newRow("minus infinity") << "-Infinity" << true << -kInfinity;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("only blanks") << "   " << false << 0.0;
        QTest::newRow("letters") << "abc" << false << 0.0;
        // The whole text has to be a number. Reading 50 and ignoring the rest would let a
        // half-typed or damaged setting pass as valid.
        QTest::newRow("trailing letters") << "50px" << false << 0.0;
        QTest::newRow("inner blank") << "5 0" << false << 0.0;
        QTest::newRow("exponent without digits") << "1e" << false << 0.0;
        QTest::newRow("two signs") << "--1" << false << 0.0;
        QTest::newRow("lone point") << "." << false << 0.0;
        QTest::newRow("word in other case") << "nan" << false << 0.0;
        QTest::newRow("plus infinity") << "+Infinity" << false << 0.0;
        QTest::newRow("decimal comma") << "37,85" << false << 0.0;
        QTest::newRow("hexadecimal") << "0x10" << false << 0.0;
    }

    void numberTexts() {
        QFETCH(QString, text);
        QFETCH(bool, isNumber);
        QFETCH(double, number);
        const std::optional<double> read = kelvra::home::readNumber(text);
        QCOMPARE(read.has_value(), isNumber);
        if (isNumber) {
            QVERIFY2(sameNumber(*read, number), qPrintable(QString::number(*read)));
            // -0.0 == 0.0 holds, so the comparison above would accept a lost sign in the row
            // "-1e-400"; the sign bit shows the difference.
            QCOMPARE(std::signbit(*read), std::signbit(number));
        }
    }

    // Two forms of the same value: "text" is the exact form, which keeps ".0" on whole numbers,
    // and "rounded" is the whole-number form that a field shows after the slider has moved.
    void numberTextsReadBack_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("rounded");

        QTest::newRow("whole") << 50.0 << "50.0"
                               << "50";
        QTest::newRow("fraction") << 37.85 << "37.85"
                                  << "38";
        QTest::newRow("half rounds up") << 62.5 << "62.5"
                                        << "63";
        QTest::newRow("negative half rounds away from zero") << -2.5 << "-2.5"
                                                             << "-3";
        // Guards against rounding by adding 0.5 and cutting off: 0.49999999999999994 + 0.5 is 1.0
        // in double arithmetic, which would give "1" instead of "0".
        QTest::newRow("just below a half") << 0.49999999999999994 << "0.49999999999999994"
                                           << "0";
        // The sum is not the double nearest to 0.3, so the text needs all 17 digits. A shorter
        // "0.3" would read back as a different value.
        QTest::newRow("shortest form of a sum") << 0.1 + 0.2 << "0.30000000000000004"
                                                << "0";
        QTest::newRow("maximum") << 110.0 << "110.0"
                                 << "110";
        // Larger than a 64-bit integer can hold (about 9.2e18), so neither form may go through
        // one. Both are also written out in digits, without an exponent.
        QTest::newRow("large") << 1e20 << "100000000000000000000.0"
                               << "100000000000000000000";
        QTest::newRow("not a number") << kNaN << "NaN"
                                      << "NaN";
        QTest::newRow("infinity") << -kInfinity << "-Infinity"
                                  << "-Infinity";
    }

    void numberTextsReadBack() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QFETCH(QString, rounded);
        QCOMPARE(kelvra::home::numberText(value), text);
        QCOMPARE(kelvra::home::roundedText(value), rounded);
        // The exact text must give back the very same double. The rounded one is not read back,
        // since 37.85 became "38" and the fraction is lost.
        QVERIFY(sameNumber(*kelvra::home::readNumber(text), value));
    }

    // The start-up load: one key stored (or not), the others absent.
    void storedSettingsLoad_data() {
        QTest::addColumn<Setting>("setting");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("fieldText");
        QTest::addColumn<QString>("storedAfter");
        QTest::addColumn<bool>("errorReported");

        using S = Setting;
        // An absent number gets its default in two forms: the store receives the exact "50.0", the
        // field the rounded "50".
        QTest::newRow("X absent") << S::MouseSensitivityX << kAbsent << 50.0 << "50"
                                  << "50.0" << false;
        QTest::newRow("Y absent") << S::MouseSensitivityY << kAbsent << 50.0 << "50"
                                  << "50.0" << false;
        // The field of view's default is stored as "90", without ".0", while a value set later is
        // stored in the exact form, such as "110.0" for 110.
        QTest::newRow("FOV absent") << S::FieldOfView << kAbsent << 90.0 << "90"
                                    << "90" << false;
        QTest::newRow("subtitles absent") << S::Subtitles << kAbsent << 0.0 << ""
                                          << "false" << false;
        QTest::newRow("menu music absent") << S::MenuMusic << kAbsent << 1.0 << ""
                                           << "true" << false;
        QTest::newRow("X valid") << S::MouseSensitivityX << "37.85" << 37.85 << "37.85"
                                 << "37.85" << false;
        // The field shows the stored text as it was, blanks included, and the store is not
        // rewritten in a tidier form.
        QTest::newRow("Y with white space") << S::MouseSensitivityY << " 12 " << 12.0 << " 12 "
                                            << " 12 " << false;
        QTest::newRow("FOV 90") << S::FieldOfView << "90" << 90.0 << "90"
                                << "90" << false;
        QTest::newRow("FOV 90.0") << S::FieldOfView << "90.0" << 90.0 << "90.0"
                                  << "90.0" << false;
        QTest::newRow("FOV 75.5") << S::FieldOfView << "75.5" << 75.5 << "75.5"
                                  << "75.5" << false;
        // Loading does not apply the range: 150 is taken over, although the same number typed into
        // the field would be refused because it is above 110. NaN and the infinities are likewise
        // accepted from the store but not from the field.
        QTest::newRow("FOV out of range") << S::FieldOfView << "150" << 150.0 << "150"
                                          << "150" << false;
        QTest::newRow("X NaN") << S::MouseSensitivityX << "NaN" << kNaN << "NaN"
                               << "NaN" << false;
        QTest::newRow("Y -Infinity") << S::MouseSensitivityY << "-Infinity" << -kInfinity << "-Infinity"
                                     << "-Infinity" << false;
        // Unreadable text gives the default as the value, yet the field goes on showing "abc" and
        // the store keeps it. The error report is then the only sign that 90 did not come from the
        // store.
        QTest::newRow("FOV abc") << S::FieldOfView << "abc" << 90.0 << "abc"
                                 << "abc" << true;
        // An empty text is present, so no default is written over it. It is unreadable like "abc":
        // the value is 50, the field is empty and an error is reported.
        QTest::newRow("X empty") << S::MouseSensitivityX << "" << 50.0 << ""
                                 << "" << true;
        QTest::newRow("subtitles true") << S::Subtitles << "true" << 1.0 << ""
                                        << "true" << false;
        // Only the exact lower-case words count for a switch. "TRUE" is unreadable, so subtitles
        // fall back to their default, off.
        QTest::newRow("subtitles TRUE") << S::Subtitles << "TRUE" << 0.0 << ""
                                        << "TRUE" << true;
        QTest::newRow("menu music false") << S::MenuMusic << "false" << 0.0 << ""
                                          << "false" << false;
        // The 1.0 here is the default and not a reading of "TRUE", which the expected error report
        // shows. The row with "0" gives 1.0 for the same reason.
        QTest::newRow("menu music TRUE") << S::MenuMusic << "TRUE" << 1.0 << ""
                                         << "TRUE" << true;
        QTest::newRow("menu music 0") << S::MenuMusic << "0" << 1.0 << ""
                                      << "0" << true;
    }

    void storedSettingsLoad() {
        QFETCH(Setting, setting);
        QFETCH(QString, stored);
        QFETCH(double, value);
        QFETCH(QString, fieldText);
        QFETCH(QString, storedAfter);
        QFETCH(bool, errorReported);

        kelvra::test::TestHome home;
        // The value must be stored before start(), which asks for the settings; written later, it
        // would find the default already chosen.
        if (stored != kAbsent)
            await(SettingsStore().writeValue(keyOf(setting), stored));

        kelvra::test::StderrCapture errors;
        HomePageState state;
        state.start();
        settle();

        QVERIFY(sameNumber(valueOf(state, setting), value));
        QCOMPARE(fieldTextOf(state, setting), fieldText);
        QCOMPARE(storedUnder(keyOf(setting)), storedAfter);
        // Looks for the setting's own key in the report, because the failing update check writes
        // to stderr as well and must not be taken for a complaint about the setting.
        QCOMPARE(errors.text().contains(keyOf(setting)), errorReported);

        // The other four keys were absent: each got its default.
        const QList<std::pair<Setting, QString>> defaults{{Setting::MouseSensitivityX, "50.0"},
                                                          {Setting::MouseSensitivityY, "50.0"},
                                                          {Setting::FieldOfView, "90"},
                                                          {Setting::Subtitles, "false"},
                                                          {Setting::MenuMusic, "true"}};
        // Shows that the settings load independently: one unreadable value does not keep the other
        // four from getting their defaults.
        for (const auto &[other, text] : defaults)
            if (other != setting)
                QCOMPARE(storedUnder(keyOf(other)), text);

        // The music starts at 0.075 and falls silent only when "false" has been read.
        QList<double> volumes{0.075};
        // A readable value sets the volume a second time, so a stored "false" gives {0.075, 0.0}.
        // An absent key, "TRUE" and "0" leave just {0.075}, because the default needs no further
        // change.
        if (setting == Setting::MenuMusic && (stored == "true" || stored == "false"))
            volumes << (stored == "true" ? 0.075 : 0.0);
        QCOMPARE(kelvra::test::musicOf(state).volumes, volumes);
        // Must come before the end of the function, where the state is destroyed.
        waitForCheck(errors);
    }

    void startUpStartsTheMediaAndTheUpdater() {
        kelvra::test::TestHome home;
        kelvra::test::StderrCapture errors;
        HomePageState state;
        // The updater comes into being in start(). Until then the icon has words of its own, so
        // the page can be drawn before it is started.
        QCOMPARE(state.autoUpdater(), nullptr);
        QCOMPARE(state.getCurrentDownloadIcon().label, "No update check");
        state.start();
        QVERIFY(state.autoUpdater());
        // Checked before the event loop has run again, so the state must show the check as soon as
        // start() returns, not only after the first answer.
        QCOMPARE(state.getCurrentDownloadIcon().label, "Checking for updates…");
        settle();

        const auto &video = kelvra::test::videoOf(state);
        QCOMPARE(video.asset, "assets/background.mp4");
        // The order is part of the check: the video is initialized first, and looping and silence
        // are set before it plays, so that no sound of its own gets out.
        const QStringList videoCalls{"initialize", "setLooping 1", "setVolume 0", "play"};
        QCOMPARE(video.calls, videoCalls);
        // The volume is set before the music plays; the other way round it could start at a
        // different loudness.
        const QStringList musicCalls{"setVolume 0.075", "setLooping 1", "play menu.mp3"};
        QCOMPARE(kelvra::test::musicOf(state).calls, musicCalls);
        waitForCheck(errors);
    }

    // Each announced state rebuilds the page at once and again once the updater has answered
    // canPlayGame; only a launcher update asks for the update page.
    void announcedStates_data() {
        QTest::addColumn<AutoUpdaterState>("announced");
        QTest::newRow("checking") << AutoUpdaterState::CheckingForUpdates;
        QTest::newRow("failed") << AutoUpdaterState::FailedToCheckForUpdates;
        QTest::newRow("in progress") << AutoUpdaterState::UpdateInProgress;
        QTest::newRow("done") << AutoUpdaterState::Done;
        QTest::newRow("launcher update") << AutoUpdaterState::LauncherUpdateRequired;
    }

    void announcedStates() {
        QFETCH(AutoUpdaterState, announced);
        kelvra::test::TestHome home;
        kelvra::test::StderrCapture errors;
        HomePageState state;
        state.start();
        // The check started by start() announces states too. It has to be over before the spies
        // are set up, or its rebuilds would be counted with those of the announced state.
        waitForCheck(errors);
        settle();

        QSignalSpy rebuilds(&state, &HomePageState::rebuildRequested);
        QSignalSpy updatePage(&state, &HomePageState::launcherUpdateRequired);
        state.autoUpdaterStateChanged(announced);
        // Checked with no wait in between, so the first rebuild has to happen inside the call. The
        // second one depends on the updater's answer and needs the event loop.
        QVERIFY(rebuilds.count() >= 1);
        QVERIFY(QTest::qWaitFor([&] { return rebuilds.count() == 2; }));
        // Compared after the second rebuild, so a request for the update page made twice, or made
        // late for another state, would be noticed.
        QCOMPARE(updatePage.count(), announced == AutoUpdaterState::LauncherUpdateRequired ? 1 : 0);
    }

    // A launcher update puts the update page up once, however often the check runs again; a check that
    // then finds the launcher current takes it away.
    void launcherUpdatePage() {
        kelvra::test::TestHome home;
        kelvra::test::StderrCapture errors;
        HomePageState state;
        state.start();
        waitForCheck(errors);
        settle();

        QSignalSpy shown(&state, &HomePageState::launcherUpdateRequired);
        QSignalSpy withdrawn(&state, &HomePageState::launcherUpdateWithdrawn);
        using S = AutoUpdaterState;
        // Each step pairs an announced state with the running totals of the two signals, shown
        // first and withdrawn second. A failed or new check in between changes neither total, so
        // the page stays up; the second Done adds nothing, because there is no page left to take
        // away.
        const QList<std::pair<S, std::pair<int, int>>> steps{
            {S::LauncherUpdateRequired, {1, 0}},
            {S::FailedToCheckForUpdates, {1, 0}},
            {S::CheckingForUpdates, {1, 0}},
            {S::LauncherUpdateRequired, {1, 0}},
            {S::FailedToCheckForUpdates, {1, 0}},
            {S::CheckingForUpdates, {1, 0}},
            {S::Done, {1, 1}},
            {S::Done, {1, 1}},
        };
        for (const auto &[announced, counts] : steps) {
            // Calls the handler directly in place of the updater. The totals are compared right
            // after it, so the signals must be sent before the call returns.
            state.autoUpdaterStateChanged(announced);
            QCOMPARE(shown.count(), counts.first);
            QCOMPARE(withdrawn.count(), counts.second);
        }
    }

    // The updater's failure reaches the icon and the update page in words, and a retry runs the check
    // again.
    void failureAndRetry() {
        kelvra::test::TestHome home;
        kelvra::test::StderrCapture errors;
        HomePageState state;
        // Before start() there is neither a failure nor a past check, and both texts are empty.
        QCOMPARE(state.launcherUpdateFailure(), QString());
        QCOMPARE(state.getCurrentDownloadIcon().lastCheck, QString());
        state.start();
        // A retry is offered only once a failure is shown, so this serves as the sign that the
        // failure has reached the icon. It asks for a new icon each time it is called and can be
        // used again for the second check.
        const auto failureShown = [&] { return state.getCurrentDownloadIcon().retryable; };
        QVERIFY(QTest::qWaitFor(failureShown));
        // One reason, two sentences built around it: the icon adds the invitation to click, the
        // update page puts "The update failed." in front.
        const QString reason = QStringLiteral("The update server could not be reached.");
        QCOMPARE(state.getCurrentDownloadIcon().label, reason + " Click to try again.");
        QCOMPARE(state.launcherUpdateFailure(), "The update failed. " + reason);
        // The time of day differs from run to run, so only its form is checked.
        const QRegularExpression lastCheck(QStringLiteral("^Last checked at \\d\\d:\\d\\d:\\d\\d$"));
        QVERIFY2(lastCheck.match(state.getCurrentDownloadIcon().lastCheck).hasMatch(),
                 qPrintable(state.getCurrentDownloadIcon().lastCheck));

        // Set up after the first failure, so that it counts only the changes caused by the retry.
        QSignalSpy iconChanges(&state, &HomePageState::downloadIconChanged);
        state.retryUpdateCheck();
        // The new check must be visible as soon as retryUpdateCheck() returns: the state has
        // changed, the old failure text is gone and the icon shows the check. Otherwise the player
        // would see an outdated error after clicking.
        QCOMPARE(state.autoUpdater()->state(), AutoUpdaterState::CheckingForUpdates);
        QVERIFY(iconChanges.count() >= 1);
        QCOMPARE(state.launcherUpdateFailure(), QString());
        QCOMPARE(state.getCurrentDownloadIcon().label, "Checking for updates…");
        QVERIFY(QTest::qWaitFor(failureShown));
        QCOMPARE(state.launcherUpdateFailure(), "The update failed. " + reason);
        // This test has not waited for the start-up reads yet. They are handled here, while the
        // state still exists.
        settle();
    }

    // A check that fails at once still shows its symbol for its least time, so that the player sees that
    // it ran; the updater's own state and the update page are not held back.
    void checkShownForItsLeastTime() {
        kelvra::test::TestHome home;
        kelvra::test::StderrCapture errors;
        HomePageState state;
        // An hour is far longer than the waits below, so the icon is certain to be still held back
        // when it is examined. It is set before start(), which begins the check being timed.
        state.setMinimumCheckingTime(std::chrono::hours(1));
        QSignalSpy iconChanges(&state, &HomePageState::downloadIconChanged);
        state.start();
        // Waits on the updater's own state, because the icon is being held back and would not show
        // the failure.
        QVERIFY(QTest::qWaitFor(
            [&] { return state.autoUpdater()->state() == AutoUpdaterState::FailedToCheckForUpdates; }));
        const kelvra::home::DownloadIcon icon = state.getCurrentDownloadIcon();
        QCOMPARE(icon.label, "Checking for updates…");
        QVERIFY(!icon.retryable);
        // The failure text is already there while the icon still says "Checking", which shows that
        // only the icon is delayed.
        QVERIFY(!state.launcherUpdateFailure().isEmpty());

        // Once the time is over, the failure shows without a further announcement of the updater.
        state.setMinimumCheckingTime(std::chrono::milliseconds(0));
        QVERIFY(QTest::qWaitFor([&] { return state.getCurrentDownloadIcon().retryable; }));
        settle();
    }

    // The icon's words (its label, and its description where that says more), ring and retry for each
    // state of the updater and each point of a download.
    void downloadIcon_data() {
        // An empty optional stands for a page that has no updater yet, which is different from
        // each state an updater can report.
        QTest::addColumn<std::optional<AutoUpdaterState>>("state");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<kelvra::DownloadProgress>("progress");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("description"); // empty: the label
        QTest::addColumn<bool>("ring");
        QTest::addColumn<double>("share"); // of the ring; negative when it only turns
        QTest::addColumn<bool>("retryable");

        using S = AutoUpdaterState;
        using P = kelvra::DownloadProgress;
        const QString dll = QStringLiteral("Kelvra.dll");
        const QString cli = QStringLiteral("kelvra_cli.exe");
        // Gives each value the exact type of its column. Qt Test checks the types at run time, so
        // a bare -1, a string literal or a plain state would not fit a double, QString or optional
        // column.
        const auto row = [](const char *tag, std::optional<S> state, const QString &reason, const P &progress,
                            const QString &label, const QString &description, bool ring, double share,
                            bool retryable) {
            QTest::newRow(tag) << state << reason << progress << label << description << ring << share
                               << retryable;
        };
        row("no updater", std::nullopt, {}, {}, "No update check", {}, false, -1, false);
        row("checking", S::CheckingForUpdates, {}, {}, "Checking for updates…", {}, false, -1, false);
        row("unreachable", S::FailedToCheckForUpdates, "The update server could not be reached.", {},
            "The update server could not be reached. Click to try again.", {}, false, -1, true);
        row("other reason", S::FailedToCheckForUpdates,
            "The update server could not provide the list of versions (answer 404).", {},
            "The update server could not provide the list of versions (answer 404). Click to try again.", {},
            false, -1, true);
        // With no reason to show, a general sentence takes its place, so the label does not begin
        // with the invitation to click.
        row("failed without a reason", S::FailedToCheckForUpdates, {}, {},
            "The update check failed. Click to try again.", {}, false, -1, true);
        row("done", S::Done, {}, {}, "Up to date", {}, false, -1, false);
        // A reason left from an earlier failure is ignored in any state but the failed one; here
        // the label must not mention "stale".
        row("done keeps no old reason", S::Done, "stale", {}, "Up to date", {}, false, -1, false);
        row("launcher update", S::LauncherUpdateRequired, {}, {}, "Launcher update required", {}, false, -1,
            false);
        // With no file named yet there is nothing to describe: the ring turns and the description
        // is the same as the label.
        row("in progress, before a file", S::UpdateInProgress, {}, {}, "Updating game components…", {}, true,
            -1, false);
        // Only the name is given, and the remaining members keep their defaults. They read as file
        // 1 of 1 with 0.0 MB and no known length, so the ring turns without a share.
        row("request sent", S::UpdateInProgress, {}, P{dll}, "Updating game components…",
            "Downloading Kelvra.dll (1 of 1) — 0.0 MB", true, -1, false);
        row("the only component at 43 %", S::UpdateInProgress, {}, P{dll, 43, 100},
            "Updating game components — 43 %", "Downloading Kelvra.dll (1 of 1)", true, 0.43, false);
        // The share covers all files, each weighing the same whatever its size: (0 + 0.43) / 2 =
        // 0.215. The ring gets the exact share, the label the percent rounded down, 21.
        row("first of two at 43 %", S::UpdateInProgress, {}, P{dll, 43, 100, 1, 2},
            "Updating game components — 21 %", "Downloading Kelvra.dll (1 of 2)", true, 0.215, false);
        // The finished first file counts in full: (1 + 0.10) / 2 = 0.55.
        row("second of two at 10 %", S::UpdateInProgress, {}, P{cli, 10, 100, 2, 2},
            "Updating game components — 55 %", "Downloading kelvra_cli.exe (2 of 2)", true, 0.55, false);
        row("first of two all in", S::UpdateInProgress, {}, P{dll, 13808, 13808, 1, 2},
            "Updating game components — 50 %", "Downloading Kelvra.dll (1 of 2)", true, 0.5, false);
        // (1 + 0.999) / 2 = 0.9995. Rounding to the nearest percent would say 100 % while bytes
        // are still missing, so the figure is rounded down to 99.
        row("percent rounded down", S::UpdateInProgress, {}, P{cli, 999, 1000, 2, 2},
            "Updating game components — 99 %", "Downloading kelvra_cli.exe (2 of 2)", true, 0.9995, false);
        row("all in", S::UpdateInProgress, {}, P{cli, 13808, 13808, 2, 2}, "Updating game components — 100 %",
            "Downloading kelvra_cli.exe (2 of 2)", true, 1.0, false);
        // The length is known and nothing has arrived, so the share is a real 0.0 and the label
        // says 0 %. This must not be confused with an unknown length, where the ring only turns.
        row("nothing yet of a known length", S::UpdateInProgress, {}, P{dll, 0, 5000000, 1, 2},
            "Updating game components — 0 %", "Downloading Kelvra.dll (1 of 2)", true, 0.0, false);
        // A server may send more than it announced. 120 of 100 is held at 1.0, so the ring and the
        // percent do not go past the end.
        row("more than announced", S::UpdateInProgress, {}, P{dll, 120, 100},
            "Updating game components — 100 %", "Downloading Kelvra.dll (1 of 1)", true, 1.0, false);
        // Both counts are above 2147483647, the limit of a signed 32-bit integer, so they need 64
        // bits. The share is (1 + 0.5) / 2 = 0.75.
        row("a large file", S::UpdateInProgress, {}, P{cli, 3000000000, 6000000000, 2, 2},
            "Updating game components — 75 %", "Downloading kelvra_cli.exe (2 of 2)", true, 0.75, false);
        // A length of -1 means unknown. No percent can be worked out, so the description gives the
        // amount received, with a megabyte taken as a million bytes: 12400000 is 12.4 MB.
        row("no length: megabytes in the description", S::UpdateInProgress, {}, P{dll, 12400000, -1, 1, 2},
            "Updating game components…", "Downloading Kelvra.dll (1 of 2) — 12.4 MB", true, -1, false);
        row("no length: rounded to a tenth", S::UpdateInProgress, {}, P{dll, 12449999, -1},
            "Updating game components…", "Downloading Kelvra.dll (1 of 1) — 12.4 MB", true, -1, false);
        // A length of zero is handled as unknown, which also avoids dividing by it.
        row("no length, length zero", S::UpdateInProgress, {}, P{dll, 0, 0}, "Updating game components…",
            "Downloading Kelvra.dll (1 of 1) — 0.0 MB", true, -1, false);
    }

    void downloadIcon() {
        QFETCH(std::optional<AutoUpdaterState>, state);
        QFETCH(QString, reason);
        QFETCH(kelvra::DownloadProgress, progress);
        QFETCH(QString, label);
        QFETCH(QString, description);
        QFETCH(bool, ring);
        QFETCH(double, share);
        QFETCH(bool, retryable);
        // The result depends on the three arguments alone, so no home, store or started state is
        // needed.
        const kelvra::home::DownloadIcon icon = kelvra::home::downloadIconFor(state, reason, progress);
        QCOMPARE(icon.label, label);
        QCOMPARE(icon.description, description.isEmpty() ? label : description);
        QCOMPARE(icon.showsProgress, ring);
        // Where there is no ring the share has no meaning and is not compared. A ring with -1 is
        // compared, as that is how a merely turning ring is told from one at 0.
        if (ring)
            QCOMPARE(icon.progress, share);
        QCOMPARE(icon.retryable, retryable);
        // The figure beside the icon is the one its words give.
        const QString withFigure = label.contains(u" — ") ? label : description;
        // The figure is what follows the dash: "Updating game components — 43 %" gives "43 %". If
        // the label has none, the description is tried, so "Downloading Kelvra.dll (1 of 2) — 12.4
        // MB" gives "12.4 MB". With a dash in neither, the figure is empty.
        QCOMPARE(icon.progressText,
                 withFigure.contains(u" — ") ? withFigure.section(QStringLiteral(" — "), 1) : QString());
    }

    // The game folder chosen again, from the settings panel's "Change…" or from the "Choose folder"
    // action of a launch that did not find the game: the setup page's dialog and check, the stored
    // folder and what the player is told.
    void gameFolderChange_data() {
        QTest::addColumn<bool>("afterLaunch");
        QTest::addColumn<std::deque<PickerAnswer>>("answers");
        QTest::addColumn<QString>("told");   // <games> stands for the games folder
        QTest::addColumn<QString>("stored"); // below the games folder

        using A = PickerAnswer;
        // The rows are built before the test's home exists, so its path is put in later. The
        // umlaut and the spaces must come through the dialog, the store and the message unchanged.
        const QString set = "Game folder set to <games>/Köln Battle born";
        const QString noGame = kelvra::setup::kNoGameMessage;
        // Both ways in get the same three answers and the same expectations, because they are to
        // lead to the same dialog and the same check.
        for (const bool afterLaunch : {false, true}) {
            const char *from = afterLaunch ? "Choose folder after a failed launch: " : "Change…: ";
            QTest::addRow("%sgame folder", from)
                << afterLaunch << std::deque<A>{{A::Folder, "/Köln Battle born"}} << set
                << "/Köln Battle born";
            QTest::addRow("%sfolder without the game", from)
                << afterLaunch << std::deque<A>{{A::Folder, "/empty"}} << noGame << "/Old";
            // An empty text means that no notification may be shown. Cancelling keeps the old
            // folder without a word.
            QTest::addRow("%scancel", from) << afterLaunch << std::deque<A>{{A::Cancel, {}}} << ""
                                            << "/Old";
        }
        QTest::newRow("Change…: dialog failure") << false << std::deque<A>{{A::Failure, {}}} << ""
                                                 << "/Old";
    }

    void gameFolderChange() {
        QFETCH(bool, afterLaunch);
        QFETCH(std::deque<PickerAnswer>, answers);
        QFETCH(QString, told);
        QFETCH(QString, stored);
        kelvra::test::TestHome home;
        const QString games = home.path() + "/games";
        // The executable at this place below a folder is what makes it a game folder. "empty"
        // exists but lacks it, so choosing that folder is refused.
        makeFile(games + "/Köln Battle born/Binaries/Win64/Battleborn.exe");
        QDir().mkpath(games + "/empty");
        // The old folder holds the game unless the game was moved away, which the launch finds out.
        if (!afterLaunch)
            makeFile(games + "/Old/Binaries/Win64/Battleborn.exe");
        // Stored before start(), so that the state loads it as the current folder.
        await(SettingsStore().writeValue("battlebornPath", games + "/Old"));
        // Shared with the services, so the test still holds the picker afterwards and can read
        // which dialogs were asked for.
        auto picker = std::make_shared<kelvra::test::ScriptedPicker>(answers, games);
        kelvra::platform::services().folderPicker = picker;
        Notifications &notifications = Notifications::instance();
        // There is one Notifications object for the whole program. Without this, a message from an
        // earlier test could be taken for one of this row.
        notifications.dismiss();

        kelvra::test::StderrCapture errors;
        HomePageState state;
        state.start();
        waitForCheck(errors);
        settle();
        QCOMPARE(state.gameFolder(), games + "/Old");

        if (afterLaunch) {
            QList<bool> launching;
            connect(&state, &HomePageState::launchInProgressChanged, this,
                    [&] { launching << state.launchInProgress(); });
            state.launchGame();
            // The launch is reported twice, once when it begins and once when it ends. Ending
            // matters here: a launch that fails must not leave the page marked as busy.
            QVERIFY(QTest::qWaitFor([&] { return launching.size() == 2; }));
            QCOMPARE(launching, (QList<bool>{true, false}));
            QCOMPARE(notifications.message(),
                     "The game was not found in " + games + "/Old. Choose the game folder again.");
            QCOMPARE(notifications.actionText(), "Choose folder");
            // Acts like a click on "Choose folder". From here on both ways share the same
            // expectations.
            notifications.triggerAction();
        } else {
            state.changeGameFolder();
        }
        settle(); // the store write of a chosen folder is done
        // Comparing the whole list also proves that the dialog opened exactly once.
        QCOMPARE(picker->titles, QStringList{kelvra::setup::kDialogTitle});
        // The dialog opens in the stored folder, or, when the game was moved away with it, in the
        // nearest folder above it that is still there.
        QCOMPARE(picker->initialFolders, QStringList{afterLaunch ? games : games + "/Old"});
        QCOMPARE(notifications.isShown(), !told.isEmpty());
        if (!told.isEmpty()) {
            QCOMPARE(notifications.message(), QString(told).replace("<games>", games));
            // The launch's message offered an action; the one that replaces it must not, or an
            // outdated "Choose folder" would stay on offer.
            QCOMPARE(notifications.actionText(), QString());
        }
        // The store and the running state must agree in each case: both take the new folder when
        // it holds the game, and both keep "/Old" otherwise.
        QCOMPARE(storedUnder("battlebornPath"), std::optional<QString>(games + stored));
        QCOMPARE(state.gameFolder(), games + stored);
        notifications.dismiss();
    }

    // "Open log folder" hands the log's folder to the desktop, which opens it in the file manager.
    void openLogFolderShowsTheLogsFolder() {
        kelvra::test::TestHome home;
        // The log has to be started after the home is set up, since its folder is expected below
        // that home.
        kelvra::startLogFile();
        FileManager fileManager;
        // The handler applies to the whole process and to each "file" address, so no real file
        // manager opens during the test.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &fileManager, "open");
        // Declared after fileManager and so run before it is destroyed. The handler is removed
        // even when a check fails and returns early, and the desktop services are not left
        // pointing at a dead object.
        const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
        auto &notifications = kelvra::Notifications::instance();
        notifications.dismiss();

        // The state is not started: opening the log folder needs no settings and no updater, and
        // so there is no check to wait for.
        HomePageState state;
        state.openLogFolder();
        QCOMPARE(fileManager.opened, QList<QUrl>{QUrl::fromLocalFile(
                                         home.path() + QStringLiteral("/state/Kelvra/Kelvra Launcher"))});
        // The comparison above has shown that the list holds one entry, so taking the first is
        // fine. Here the folder must also exist on disk, as a file manager could not show it
        // otherwise.
        QVERIFY(QFileInfo(fileManager.opened.constFirst().toLocalFile()).isDir());
        QVERIFY(!notifications.isShown());
    }

    // The three events of a number row and the switch rows, starting from the defaults.
    void settingRows_data() {
        QTest::addColumn<Setting>("setting");
        QTest::addColumn<QStringList>("events"); // "slide <v>", "type <text>", "enter", "toggle <0|1>"
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("storedAfter");
        QTest::addColumn<QString>("fieldText");

        using S = Setting;
        // The slider keeps the exact value and stores it, while the field shows it rounded: 37.85
        // is stored and "38" shown.
        QTest::newRow("slider between whole numbers")
            << S::MouseSensitivityX << QStringList{"slide 37.85"} << 37.85 << "37.85"
            << "38";
        QTest::newRow("slider at a half")
            << S::MouseSensitivityY << QStringList{"slide 62.5"} << 62.5 << "62.5"
            << "63";
        // The slider may reach both ends of the range at once. Only typing holds the ends back
        // until Enter.
        QTest::newRow("slider at the right end")
            << S::FieldOfView << QStringList{"slide 110"} << 110.0 << "110.0"
            << "110";
        QTest::newRow("slider at the left end") << S::FieldOfView << QStringList{"slide 60"} << 60.0 << "60.0"
                                                << "60";
        // The field of view runs from 60 to 110. A 7 may be the beginning of 75, so it stays in
        // the field but changes neither the value nor the store, which still has the default "90".
        QTest::newRow("7 is below the minimum")
            << S::FieldOfView << QStringList{"type ", "type 7"} << 90.0 << "90"
            << "7";
        QTest::newRow("7 then 75") << S::FieldOfView << QStringList{"type ", "type 7", "type 75"} << 75.0
                                   << "75.0"
                                   << "75";
        // While typing, only numbers strictly between the ends are applied. 1 is the minimum and
        // waits, 10 is applied and stored, 100 is the maximum and waits, so the value stays at 10
        // although the field shows "100".
        QTest::newRow("10 then 100: the maximum waits for Enter")
            << S::MouseSensitivityX << QStringList{"type ", "type 1", "type 10", "type 100"} << 10.0 << "10.0"
            << "100";
        QTest::newRow("10 then 100 then Enter applies the maximum")
            << S::MouseSensitivityX << QStringList{"type ", "type 1", "type 10", "type 100", "enter"} << 100.0
            << "100.0"
            << "100";
        QTest::newRow("1 then Enter applies the minimum")
            << S::MouseSensitivityX << QStringList{"type ", "type 1", "enter"} << 1.0 << "1.0"
            << "1";
        QTest::newRow("the field-of-view minimum on Enter")
            << S::FieldOfView << QStringList{"type 60", "enter"} << 60.0 << "60.0"
            << "60";
        // Below the minimum of 1, so Enter refuses it and puts the current value back into the
        // field. The number is not moved to the nearest end of the range.
        QTest::newRow("0.5 then Enter")
            << S::MouseSensitivityX << QStringList{"type 0.5", "enter"} << 50.0 << "50.0"
            << "50";
        QTest::newRow("letters then Enter")
            << S::MouseSensitivityY << QStringList{"type a", "type ab", "enter"} << 50.0 << "50.0"
            << "50";
        // The refused text is replaced by the rounded value, but the value itself is not rounded:
        // it stays 37.85 in the state and in the store.
        QTest::newRow("Enter puts back the value rounded")
            << S::MouseSensitivityX << QStringList{"slide 37.85", "type x", "enter"} << 37.85 << "37.85"
            << "38";
        // "NaN" reads as a number, so being readable is not enough: it must also lie within the
        // range, which NaN does not.
        QTest::newRow("NaN while typing is not applied")
            << S::MouseSensitivityX << QStringList{"type N", "type Na", "type NaN"} << 50.0 << "50.0"
            << "NaN";
        QTest::newRow("NaN then Enter puts back the value")
            << S::MouseSensitivityX << QStringList{"slide 37.85", "type NaN", "enter"} << 37.85 << "37.85"
            << "38";
        QTest::newRow("Infinity then Enter")
            << S::FieldOfView << QStringList{"type Infinity", "enter"} << 90.0 << "90"
            << "90";
        QTest::newRow("the maximum typed is applied on Enter")
            << S::FieldOfView << QStringList{"type 110", "enter"} << 110.0 << "110.0"
            << "110";
        // 110.5 is refused and the old value returns, where moving it into the range would have
        // given 110.
        QTest::newRow("above the maximum on Enter")
            << S::FieldOfView << QStringList{"type 110.5", "enter"} << 90.0 << "90"
            << "90";
        QTest::newRow("a number typed in full and completed")
            << S::MouseSensitivityY << QStringList{"type 6", "type 64", "enter"} << 64.0 << "64.0"
            << "64";
        // The event's argument is " 42 ", because only the first space separates it from the word
        // "type". The blanks are ignored in the number, and text that Enter accepts is left as
        // typed.
        QTest::newRow("white space around a number")
            << S::MouseSensitivityY << QStringList{"type  42 ", "enter"} << 42.0 << "42.0"
            << " 42 ";
        // Typing does not rewrite the field, so a fraction stays visible, unlike after a move of
        // the slider.
        QTest::newRow("a fraction typed is kept whole")
            << S::MouseSensitivityX << QStringList{"type 12.345"} << 12.345 << "12.345"
            << "12.345";
        QTest::newRow("subtitles on") << S::Subtitles << QStringList{"toggle 1"} << 1.0 << "true"
                                      << "";
        QTest::newRow("menu music off") << S::MenuMusic << QStringList{"toggle 0"} << 0.0 << "false"
                                        << "";
        QTest::newRow("menu music off and on")
            << S::MenuMusic << QStringList{"toggle 0", "toggle 1"} << 1.0 << "true"
            << "";
    }

    void settingRows() {
        QFETCH(Setting, setting);
        QFETCH(QStringList, events);
        QFETCH(double, value);
        QFETCH(QString, storedAfter);
        QFETCH(QString, fieldText);

        kelvra::test::TestHome home;
        kelvra::test::StderrCapture errors;
        HomePageState state;
        state.start();
        // The start-up defaults must be in place before the first event; arriving later, they
        // could overwrite what the event has set.
        settle();
        auto &music = kelvra::test::musicOf(state);
        // Drops the volume set at start-up, so that the list holds only what the events cause.
        music.volumes.clear();

        QList<double> expectedVolumes;
        for (const QString &event : events) {
            // Takes everything after the first space, so further blanks stay part of the text. For
            // "enter" it is empty and not used.
            const QString argument = event.section(u' ', 1);
            if (event.startsWith("slide"))
                state.sliderMoved(setting, argument.toDouble());
            else if (event.startsWith("type"))
                state.textEdited(setting, argument);
            else if (event == "enter")
                state.editingCompleted(setting, fieldTextOf(state, setting));
            else if (event.startsWith("toggle")) {
                state.toggle(setting, argument == "1");
                // Each toggle of the menu music sets the volume once, so off and on gives {0.0,
                // 0.075}. The other rows expect an empty list: they must not touch the music.
                if (setting == Setting::MenuMusic)
                    expectedVolumes << (argument == "1" ? 0.075 : 0.0);
            }
        }

        QVERIFY(sameNumber(valueOf(state, setting), value));
        QCOMPARE(fieldTextOf(state, setting), fieldText);
        // This read is asked after the writes of the events, and the store answers in order, so no
        // further settling is needed.
        QCOMPARE(storedUnder(keyOf(setting)), storedAfter);
        QCOMPARE(music.volumes, expectedVolumes);
        waitForCheck(errors);
    }

    // The text is the enumeration's own name, a point and the value's name, without the enclosing
    // class.
    void enumerationTexts() {
        QCOMPARE(kelvra::home::enumText(HomePageState::MainPageState::PvE), "MainPageState.PvE");
        QCOMPARE(kelvra::home::enumText(HomePageState::CurrentHomePageState::MainPage),
                 "CurrentHomePageState.MainPage");
    }
};

// Provides a main() with an event loop but no graphical application, so the tests run without a
// display. The moc include after it is needed because classes with Q_OBJECT are defined in a
// source file here.
QTEST_GUILESS_MAIN(TestHomeState)
#include "test_homestate.moc"
