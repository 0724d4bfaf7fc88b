/*
 * Tests choosing the game folder from two tables: one for the folder a dialog opens in, one for
 * what follows the player's answers. Each row runs with a TestHome of its own, created first
 * because the folder tree and the expected paths hang below it. In the second test, scripted
 * answers go through the shared services into SetupPageState, and its signals, message and stored
 * path are compared with the row. The picker must be in place before the first press.
 */
#include "await.h"
#include "files.h"
#include "platform/services.h"
#include "scriptedpicker.h"
#include "setup/gamefolder.h"
#include "setup/setuppagestate.h"
#include "store/settingsstore.h"
#include "testhome.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <deque>

using kelvra::SetupPageState;
using kelvra::test::await;
using kelvra::test::makeFile;
using kelvra::test::PickerAnswer;
using kelvra::test::ScriptedPicker;

// Gives the deque a meta type, by which addColumn and QFETCH store and fetch a row's answers.
Q_DECLARE_METATYPE(std::deque<PickerAnswer>)

class TestSetup : public QObject {
    Q_OBJECT

private slots:
    // Where the folder dialog opens, for a stored folder given relative to the test's home ("" for none).
    void dialogStartFolder_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("opensIn");

        QTest::newRow("nothing stored: the home folder") << "" << "";
        QTest::newRow("the stored folder") << "/games/Battle born ü" << "/games/Battle born ü";
        QTest::newRow("stored with a trailing separator") << "/games/Battle born ü/" << "/games/Battle born ü";
        // Neither "gone" nor "deeper" is created, so the search climbs two levels to "/games".
        QTest::newRow("moved away: the nearest parent that is there") << "/games/gone/deeper" << "/games";
        QTest::newRow("a file in its place: the folder it lies in") << "/games/file" << "/games";
        QTest::newRow("a path that is not absolute: the home folder") << "relative/games" << "";
    }

    void dialogStartFolder() {
        QFETCH(QString, stored);
        QFETCH(QString, opensIn);
        kelvra::test::TestHome testHome;
        QDir().mkpath(testHome.path() + "/games/Battle born ü");
        makeFile(testHome.path() + "/games/file");
        // Only paths with a leading slash move below the test's home; "relative/games" must arrive
        // unchanged, or it would become absolute and its row would check something else.
        const QString storedFolder = stored.startsWith('/') ? testHome.path() + stored : stored;
        QCOMPARE(kelvra::setup::dialogStartFolder(storedFolder), testHome.path() + opensIn);
    }

    void pickerOutcomes_data() {
        QTest::addColumn<std::deque<PickerAnswer>>("answers");
        QTest::addColumn<bool>("breakStore");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored"); // relative to the home; "-" for nothing stored
        QTest::addColumn<bool>("home");
        // Each value the busy indicator took, in order: on from a dialog's close until a message shows
        // or the store write fails, and left on when the page gives way to the home page.
        QTest::addColumn<QList<bool>>("busy");

        using A = PickerAnswer;
        const QString noFolder = kelvra::setup::kNoFolderMessage;
        const QString noGame = kelvra::setup::kNoGameMessage;
        QTest::newRow("cancel") << std::deque<A>{{A::Cancel, {}}} << false << noFolder << "-" << false << QList<bool>{};
        QTest::newRow("cancel twice") << std::deque<A>{{A::Cancel, {}}, {A::Cancel, {}}} << false << noFolder << "-"
                                      << false << QList<bool>{};
        QTest::newRow("wrong folder") << std::deque<A>{{A::Folder, "/empty"}} << false << noGame << "-" << false << QList<bool>{true, false};
        // "/fake" holds a directory called Battleborn.exe, so a check for mere existence would
        // wrongly accept it.
        QTest::newRow("directory named like the executable")
            << std::deque<A>{{A::Folder, "/fake"}} << false << noGame << "-" << false << QList<bool>{true, false};
        QTest::newRow("right folder") << std::deque<A>{{A::Folder, "/Battle born ü"}} << false << "" << "/Battle born ü"
                                      << true << QList<bool>{true};
        // Success does not clear the earlier message: it is still expected after the second
        // answer, while busy goes true, false, true.
        QTest::newRow("right folder after a wrong one")
            << std::deque<A>{{A::Folder, "/empty"}, {A::Folder, "/Battle born ü"}} << false << noGame
            << "/Battle born ü" << true << QList<bool>{true, false, true};
        QTest::newRow("root-style path with trailing separator")
            << std::deque<A>{{A::Folder, "/root/"}} << false << "" << "/root/" << true << QList<bool>{true};
        // The failing dialog neither replaces the message left by the cancel nor turns the busy
        // indicator on.
        QTest::newRow("dialog error keeps the message")
            << std::deque<A>{{A::Cancel, {}}, {A::Failure, {}}} << false << noFolder << "-" << false << QList<bool>{};
        // The failed write shows no message on the page, and busy returns to false because the
        // page stays. The "-" is not compared in this row.
        QTest::newRow("store failure") << std::deque<A>{{A::Folder, "/Battle born ü"}} << true << "" << "-" << false << QList<bool>{true, false};
    }

    void pickerOutcomes() {
        QFETCH(std::deque<PickerAnswer>, answers);
        QFETCH(bool, breakStore);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        QFETCH(bool, home);
        QFETCH(QList<bool>, busy);

        kelvra::test::TestHome testHome;
        const QString games = testHome.path() + "/games";
        makeFile(games + "/Battle born ü/Binaries/Win64/Battleborn.exe");
        QDir().mkpath(games + "/empty/Binaries/Win64");
        QDir().mkpath(games + "/fake/Binaries/Win64/Battleborn.exe");
        // The picker answers "<games>/root/": the candidate path then holds two separators in a row.
        makeFile(games + "/root//Binaries/Win64/Battleborn.exe");
        if (breakStore)
            QDir().mkpath(testHome.storeFile()); // a store file that cannot be read or replaced

        const int presses = static_cast<int>(answers.size());
        // The test keeps its own pointer to the picker, to read the recorded titles and folders
        // after the presses.
        auto picker = std::make_shared<ScriptedPicker>(answers, games);
        kelvra::platform::services().folderPicker = picker;

        SetupPageState state;
        QSignalSpy homeChosen(&state, &SetupPageState::homePageChosen);
        QList<bool> busyValues;
        connect(&state, &SetupPageState::busyChanged, this, [&] { busyValues << state.isBusy(); });
        // One press uses one answer. The loop itself does not wait between presses; waiting starts
        // after the last.
        for (int press = 0; press < presses; ++press)
            state.selectBattlebornFolder();

        // The wait counts only a signal emitted after it begins, so this relies on the home page
        // being chosen from the event loop, not during the press.
        if (home)
            QVERIFY(homeChosen.wait(5000));
        else
            QTest::qWait(200); // any store write has had time to finish
        QCOMPARE(homeChosen.count(), home ? 1 : 0);
        QCOMPARE(state.hasErrorMessage(), !message.isEmpty());
        QCOMPARE(state.errorMessage(), message);
        QCOMPARE(busyValues, busy);
        QCOMPARE(picker->titles.size(), presses);
        // The size check above returns on a mismatch, and no row has zero answers, so a first
        // title exists here.
        QCOMPARE(picker->titles.constFirst(), kelvra::setup::kDialogTitle);
        // No folder is stored yet: every dialog opens in the home folder.
        QCOMPARE(picker->initialFolders, QStringList(presses, QDir::homePath()));
        if (!breakStore) {
            const auto value = await(kelvra::store::SettingsStore().readValue("battlebornPath"));
            // An empty optional means the key is absent, which differs from an empty stored text.
            // A chosen path must come back exactly as picked: "/root/" keeps its last separator.
            QCOMPARE(value, stored == "-" ? std::optional<QString>() : std::optional<QString>(games + stored));
        }
    }
};

// Runs without a GUI application, which still provides the event loop the waits need.
QTEST_GUILESS_MAIN(TestSetup)
#include "test_setup.moc"
