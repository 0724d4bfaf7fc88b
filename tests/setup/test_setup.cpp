#include "await.h"
#include "platform/services.h"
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

namespace {

/// One scripted answer of the folder dialog.
struct PickerAnswer {
    enum Kind { Cancel, Folder, Failure } kind;
    QString folder; // relative to the test home, for Folder
};

/// The folder dialog, replaced by a script of answers; everything else is real.
class ScriptedPicker : public kelvra::platform::FolderPicker {
public:
    ScriptedPicker(std::deque<PickerAnswer> answers, QString home) : m_answers(std::move(answers)), m_home(home) {}

    std::optional<std::u16string> pickFolder(const std::u16string &title) override {
        titles.push_back(QString::fromStdU16String(title));
        const PickerAnswer answer = m_answers.front();
        m_answers.pop_front();
        switch (answer.kind) {
        case PickerAnswer::Cancel:
            return std::nullopt;
        case PickerAnswer::Failure:
            throw kelvra::platform::FolderPickerError("The folder dialog failed", 0x80004005L);
        case PickerAnswer::Folder:
            break;
        }
        return (m_home + answer.folder).toStdU16String();
    }

    QStringList titles;

private:
    std::deque<PickerAnswer> m_answers;
    QString m_home;
};

void makeFile(const QString &path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

Q_DECLARE_METATYPE(std::deque<PickerAnswer>)

class TestSetup : public QObject {
    Q_OBJECT

private slots:
    void pickerOutcomes_data() {
        QTest::addColumn<std::deque<PickerAnswer>>("answers");
        QTest::addColumn<bool>("breakStore");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored"); // relative to the home; "-" for nothing stored
        QTest::addColumn<bool>("home");

        using A = PickerAnswer;
        const QString noFolder = SetupPageState::kNoFolderMessage;
        const QString noGame = SetupPageState::kNoGameMessage;
        QTest::newRow("cancel") << std::deque<A>{{A::Cancel, {}}} << false << noFolder << "-" << false;
        QTest::newRow("cancel twice") << std::deque<A>{{A::Cancel, {}}, {A::Cancel, {}}} << false << noFolder << "-"
                                      << false;
        QTest::newRow("wrong folder") << std::deque<A>{{A::Folder, "/empty"}} << false << noGame << "-" << false;
        QTest::newRow("directory named like the executable")
            << std::deque<A>{{A::Folder, "/fake"}} << false << noGame << "-" << false;
        QTest::newRow("right folder") << std::deque<A>{{A::Folder, "/Battle born ü"}} << false << "" << "/Battle born ü"
                                      << true;
        QTest::newRow("right folder after a wrong one")
            << std::deque<A>{{A::Folder, "/empty"}, {A::Folder, "/Battle born ü"}} << false << noGame
            << "/Battle born ü" << true;
        QTest::newRow("root-style path with trailing separator")
            << std::deque<A>{{A::Folder, "/root/"}} << false << "" << "/root/" << true;
        QTest::newRow("dialog error keeps the message")
            << std::deque<A>{{A::Cancel, {}}, {A::Failure, {}}} << false << noFolder << "-" << false;
        QTest::newRow("store failure") << std::deque<A>{{A::Folder, "/Battle born ü"}} << true << "" << "-" << false;
    }

    void pickerOutcomes() {
        QFETCH(std::deque<PickerAnswer>, answers);
        QFETCH(bool, breakStore);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        QFETCH(bool, home);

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
        auto picker = std::make_shared<ScriptedPicker>(answers, games);
        kelvra::platform::services().folderPicker = picker;

        SetupPageState state;
        QSignalSpy homeChosen(&state, &SetupPageState::homePageChosen);
        for (int press = 0; press < presses; ++press)
            state.selectBattlebornFolder();

        if (home)
            QVERIFY(homeChosen.wait(5000));
        else
            QTest::qWait(200); // any store write has had time to finish
        QCOMPARE(homeChosen.count(), home ? 1 : 0);
        QCOMPARE(state.hasErrorMessage(), !message.isEmpty());
        QCOMPARE(state.errorMessage(), message);
        QCOMPARE(picker->titles.size(), presses);
        QCOMPARE(picker->titles.constFirst(), SetupPageState::kDialogTitle);
        if (!breakStore) {
            const auto value = await(kelvra::store::SettingsStore().readValue("battlebornPath"));
            QCOMPARE(value, stored == "-" ? std::optional<QString>() : std::optional<QString>(games + stored));
        }
    }
};

QTEST_GUILESS_MAIN(TestSetup)
#include "test_setup.moc"
