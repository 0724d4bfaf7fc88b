#include "await.h"
#include "autoupdate/autoupdater.h"
#include "media/mediaplayers.h"
#include "launch/gamelaunch.h"
#include "platform/qprocessstarter.h"
#include "platform/services.h"
#include "store/settingsstore.h"
#include "stderrcapture.h"
#include "testhome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using kelvra::launch::Selection;
using kelvra::store::SettingsStore;
using kelvra::test::await;
using kelvra::test::failureOf;

namespace {

/// Records what the launch asks of the menu music.
class RecordingMusic : public kelvra::media::MenuMusicPlayer {
public:
    void setVolume(double) override {}
    void setLooping(bool) override {}
    void play(const QString &) override {}
    void stop() override { calls << "stop"; }
    void release() override { calls << "release"; }
    QStringList calls;
};

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void makeFile(const QString &path, const QByteArray &content = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

/// A game folder with the Binaries/Win64 folder, stored as the game folder.
QString makeGameFolder(const QString &home, const QString &name) {
    const QString folder = home + "/" + name;
    QDir().mkpath(folder + "/Binaries/Win64");
    await(SettingsStore().writeValue("battlebornPath", folder));
    return folder;
}

const Selection kFirstChoice{"PvE_Prologue_P", "ModernSoldier"};

} // namespace

using StoredSettings = QList<QPair<QString, QString>>;
Q_DECLARE_METATYPE(StoredSettings)

class TestLaunch : public QObject {
    Q_OBJECT

private slots:
    void configurationFile_data() {
        QTest::addColumn<StoredSettings>("stored");
        QTest::addColumn<Selection>("selection");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("nothing stored")
            << StoredSettings{} << kFirstChoice
            << QByteArray("{\"FOV\":\"90.0\",\"MouseSensitivityX\":\"50.0\",\"MouseSensitivityY\":\"50.0\",\"subtitles\":\"false\","
                          "\"mapToLoad\":\"PvE_Prologue_P\",\"characterToLoad\":\"ModernSoldier\"}");
        QTest::newRow("stored texts copied unchanged, in member order")
            << StoredSettings{{"subtitles", "true"}, {"mouseSensitivityY", "37.85"}, {"FOV", "90"},
                              {"mouseSensitivityX", "1.0"}}
            << Selection{"Observatory_p", "BoyAndDjinn"}
            << QByteArray("{\"FOV\":\"90\",\"MouseSensitivityX\":\"1.0\",\"MouseSensitivityY\":\"37.85\",\"subtitles\":\"true\","
                          "\"mapToLoad\":\"Observatory_p\",\"characterToLoad\":\"BoyAndDjinn\"}");
        QTest::newRow("escaped and non-ASCII texts")
            << StoredSettings{{"FOV", "95.0"}, {"subtitles", "a\"b\\c"}, {"mouseSensitivityX", "größe"}}
            << kFirstChoice
            << QByteArray("{\"FOV\":\"95.0\",\"MouseSensitivityX\":\"größe\",\"MouseSensitivityY\":\"50.0\","
                          "\"subtitles\":\"a\\\"b\\\\c\",\"mapToLoad\":\"PvE_Prologue_P\",\"characterToLoad\":\"ModernSoldier\"}");
    }

    void configurationFile() {
        QFETCH(StoredSettings, stored);
        QFETCH(Selection, selection);
        QFETCH(QByteArray, expected);
        kelvra::test::TestHome home;
        const QString game = makeGameFolder(home.path(), "Battleborn");
        for (const auto &[key, value] : stored)
            await(SettingsStore().writeValue(key, value));
        // An existing file with other content is replaced whole.
        const QString config = game + "/Binaries/Win64/config.json";
        makeFile(config, QByteArray(4096, 'x'));

        await(kelvra::launch::writeConfiguration(selection));
        QCOMPARE(readAll(config), expected);
    }

    void failures_data() {
        QTest::addColumn<bool>("storeFolder");
        QTest::addColumn<bool>("makeWin64");
        QTest::addColumn<bool>("installTool");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("music");

        QTest::newRow("no game folder stored") << false << false << true << "No game folder" << QStringList{};
        QTest::newRow("no Binaries/Win64 folder") << true << false << true << "Cannot create" << QStringList{};
        QTest::newRow("tool not installed") << true << true << false << "Could not start"
                                            << QStringList{"stop", "release"};
    }

    void failures() {
        QFETCH(bool, storeFolder);
        QFETCH(bool, makeWin64);
        QFETCH(bool, installTool);
        QFETCH(QString, error);
        QFETCH(QStringList, music);
        kelvra::test::TestHome home;
        kelvra::platform::services().processStarter = std::make_shared<kelvra::platform::QProcessStarter>();
        const QString game = home.path() + "/Battleborn";
        if (storeFolder)
            await(SettingsStore().writeValue("battlebornPath", game));
        if (makeWin64)
            QDir().mkpath(game + "/Binaries/Win64");
        if (installTool)
            QVERIFY(QFile::copy(ARGV_RECORDER, home.supportDirectory() + "/kelvra_cli.exe"));

        RecordingMusic player;
        kelvra::launch::GameLaunch launch;
        kelvra::test::StderrCapture report;
        launch.start(kFirstChoice, &player, nullptr);
        QVERIFY(QTest::qWaitFor([&] { return !launch.isRunning(); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return report.text().contains(error); }, 5000));
        QCOMPARE(report.text().count('\n'), 1); // one line in the default error report
        QCOMPARE(player.calls, music);
        QCOMPARE(QFile::exists(game + "/Binaries/Win64/config.json"), makeWin64);
        QVERIFY(!QFile::exists(home.supportDirectory() + "/kelvra_cli.exe.args"));
    }

    void toolGetsTwoArguments() {
        kelvra::test::TestHome home;
        kelvra::platform::services().processStarter = std::make_shared<kelvra::platform::QProcessStarter>();
        const QString game = makeGameFolder(home.path(), "Games \"Battle\" born ü 'x' \\ 游戏");
        const QString support = home.supportDirectory();
        QVERIFY(QFile::copy(ARGV_RECORDER, support + "/kelvra_cli.exe"));

        RecordingMusic player;
        kelvra::launch::GameLaunch launch;
        launch.start(kFirstChoice, &player, nullptr);
        launch.start(kFirstChoice, &player, nullptr); // a second press while the first runs is ignored
        const QString record = support + "/kelvra_cli.exe.args";
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(record) && !readAll(record).isEmpty(); }, 5000));
        QCOMPARE(QJsonDocument::fromJson(readAll(record)).array().toVariantList(),
                 (QVariantList{game + "/Binaries/Win64/Battleborn.exe", support + "/Kelvra.dll"}));
        QVERIFY(QTest::qWaitFor([&] { return !launch.isRunning(); }, 5000));
        QCOMPARE(player.calls, (QStringList{"stop", "release"}));
    }
};

QTEST_GUILESS_MAIN(TestLaunch)
#include "test_launch.moc"
