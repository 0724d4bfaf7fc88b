#include "await.h"
#include "notifications/notifications.h"
#include "platform/registration.h"
#include "platform/services.h"
#include "smalldisk.h"
#include "stderrcapture.h"
#include "store/settingsstore.h"
#include "store/storefile.h"
#include "testhome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <csignal>
#include <qcoro/qcorotask.h>
#include <thread>

using kelvra::store::SettingsStore;
using kelvra::test::await;
using kelvra::test::failureOf;

namespace {

QByteArray decryptedFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QByteArray::fromStdString(
        kelvra::platform::services().dataProtection->unprotect(file.readAll().toStdString()));
}

QByteArray contentOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeRaw(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray fixture(const char *name) {
    QFile file(QStringLiteral(KELVRA_TEST_DATA_DIR "/store/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the fixture %s", name);
    return file.readAll().trimmed();
}

QByteArray encrypted(const QByteArray &text) {
    return QByteArray::fromStdString(
        kelvra::platform::services().dataProtection->protect(text.toStdString()));
}

} // namespace

class TestStore : public QObject {
    Q_OBJECT

private slots:
    void freshStoreIsEmptyAndCreatesNoFile() {
        kelvra::test::TestHome home;
        SettingsStore store;
        QCOMPARE(await(store.hasKey("battlebornPath")), false);
        QCOMPARE(await(store.readValue("FOV")), std::nullopt);
        QVERIFY(!QFile::exists(home.storeFile()));
        QVERIFY(QDir(home.supportDirectory()).exists());
    }

    void writesKeepOrderAndText() {
        kelvra::test::TestHome home;
        SettingsStore store;
        await(store.writeValue("FOV", QStringLiteral("90")));
        QVERIFY(QFile::exists(home.storeFile()));
        await(store.writeValue("battlebornPath", QStringLiteral("C:\\Spiele\\Größe ünd 游戏\\")));
        await(store.writeValue("subtitles", QString()));
        await(store.writeValue("FOV", QStringLiteral("95.0")));
        QCOMPARE(
            decryptedFile(home.storeFile()),
            QByteArray(R"({"FOV":"95.0","battlebornPath":"C:\\Spiele\\Größe ünd 游戏\\","subtitles":""})"));
        QCOMPARE(await(store.readValue("battlebornPath")), QStringLiteral("C:\\Spiele\\Größe ünd 游戏\\"));
        QCOMPARE(await(store.hasKey("subtitles")), true);
        QCOMPARE(await(store.readValue("subtitles")), QString());
        QCOMPARE(await(store.hasKey("Fov")), false);

        // Removing a key that is not stored leaves the file as it was; removing a stored one rewrites it.
        QFile file(home.storeFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray blob = file.readAll();
        file.close();
        const int rewrites = SettingsStore::fileRewrites();
        await(store.writeValue("menuMusic", std::nullopt));
        QCOMPARE(SettingsStore::fileRewrites(), rewrites);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), blob);
        file.close();
        await(store.writeValue("subtitles", std::nullopt));
        QCOMPARE(decryptedFile(home.storeFile()),
                 QByteArray(R"({"FOV":"95.0","battlebornPath":"C:\\Spiele\\Größe ünd 游戏\\"})"));
    }

    void nonStringMembersAreDropped() {
        kelvra::test::TestHome home;
        writeRaw(home.storeFile(),
                 encrypted(R"({"FOV":90,"a":"1","b":null,"c":[1],"d":{"x":"y"},"e":true})"));
        SettingsStore store;
        QCOMPARE(await(store.hasKey("FOV")), false);
        QCOMPARE(await(store.readValue("FOV")), std::nullopt);
        QCOMPARE(await(store.readValue("a")), QStringLiteral("1"));
        await(store.writeValue("z", QStringLiteral("2")));
        QCOMPARE(decryptedFile(home.storeFile()), QByteArray(R"({"a":"1","z":"2"})"));
    }

    // Values that are not text are dropped, whatever they are: a number beyond a double's range, or
    // arrays nested as deep as the parser allows, leave the rest of the store readable.
    void unusualValuesAreDroppedNotTheStore_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("kept");
        QTest::newRow("number beyond a double")
            << fixture("overflowing-number.json")
            << QByteArray(R"({"battlebornPath":"/games/bb","mouseSensitivityX":"50.0","z":"1"})");
        QTest::newRow("nested 64 levels deep")
            << fixture("nested-64.json") << QByteArray(R"({"battlebornPath":"/games/bb","z":"1"})");
    }

    void unusualValuesAreDroppedNotTheStore() {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, kept);
        kelvra::test::TestHome home;
        writeRaw(home.storeFile(), encrypted(content));
        SettingsStore store;
        QCOMPARE(await(store.readValue("battlebornPath")), QStringLiteral("/games/bb"));
        QCOMPARE(await(store.hasKey("FOV")), false);
        await(store.writeValue("z", QStringLiteral("1")));
        QCOMPARE(decryptedFile(home.storeFile()), kept);
    }

    // A tampered file may hold any number of members: each operation decodes it in time linear in its
    // size, so even 400 000 members take seconds, where a search per member took a quarter of an hour.
    void largeStoreStaysUsable() {
        kelvra::test::TestHome home;
        constexpr int kMembers = 400000;
        QByteArray text = "{";
        for (int i = 0; i < kMembers; ++i)
            text += "\"k" + QByteArray::number(i) + "\":\"" + QByteArray::number(i) + "\",";
        text += R"("k0":"again","n":1})"; // a repeated name keeps its place and takes the last value
        writeRaw(home.storeFile(), encrypted(text));
        SettingsStore store;
        QCOMPARE(await(store.readValue("k0")), QStringLiteral("again"));
        QCOMPARE(await(store.readValue(QStringLiteral("k%1").arg(kMembers - 1))),
                 QString::number(kMembers - 1));
        QCOMPARE(await(store.hasKey("n")), false);
        await(store.writeValue("last", QStringLiteral("x")));
        const QByteArray written = decryptedFile(home.storeFile());
        QVERIFY(written.startsWith(R"({"k0":"again","k1":"1",)"));
        QVERIFY(written.endsWith(QStringLiteral(R"("k%1":"%1","last":"x"})").arg(kMembers - 1).toUtf8()));
    }

    void unreadableFileIsSetAsideAndFails_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("encrypt");
        QTest::addColumn<QString>("message");
        QTest::newRow("zero-length file") << QByteArray() << false << "Failure on unprotecting data";
        QTest::newRow("not a protected blob")
            << QByteArray("{\"FOV\":\"90\"}") << false << "Failure on unprotecting data";
        QTest::newRow("JSON array") << QByteArray(R"(["battlebornPath"])") << true
                                    << "JSON is not an object.";
        QTest::newRow("not JSON") << QByteArray(R"({"FOV":)") << true << "not JSON";
        QTest::newRow("not UTF-8") << QByteArray("{\"FOV\":\"\xff\"}") << true << "not valid UTF-8";
        QTest::newRow("nested 65 levels deep")
            << fixture("nested-65.json") << true << "nested deeper than 64";
    }

    void unreadableFileIsSetAsideAndFails() {
        QFETCH(QByteArray, content);
        QFETCH(bool, encrypt);
        QFETCH(QString, message);
        kelvra::test::TestHome home;
        const QByteArray bytes = encrypt ? encrypted(content) : content;
        writeRaw(home.storeFile(), bytes);
        SettingsStore store;
        const QString failure = failureOf(store.hasKey("battlebornPath"));
        QVERIFY2(failure.contains(message), qPrintable(failure));
        QVERIFY(!QFile::exists(home.storeFile()));
        QCOMPARE(await(store.hasKey("battlebornPath")), false);
        // Nothing is destroyed: the file lies beside the store with the time it was found, in UTC.
        const QDir folder = QFileInfo(home.storeFile()).absolutePath();
        const QStringList aside = folder.entryList({QStringLiteral("settings.dat.damaged-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral(R"(^settings\.dat\.damaged-\d{8}-\d{6}$)"))
                     .match(aside[0])
                     .hasMatch(),
                 qPrintable(aside[0]));
        QCOMPARE(contentOf(folder.filePath(aside[0])), bytes);
    }

    // Only the latest damaged file is kept, so a store that breaks again and again fills no disk.
    void oneDamagedFileIsKept() {
        kelvra::test::TestHome home;
        SettingsStore store;
        const QDir folder = QFileInfo(home.storeFile()).absolutePath();
        writeRaw(folder.filePath(QStringLiteral("settings.dat.damaged-20200101-000000")), "older");
        writeRaw(home.storeFile(), "latest");
        QVERIFY(!failureOf(store.hasKey("FOV")).isEmpty());
        const QStringList aside = folder.entryList({QStringLiteral("settings.dat.damaged-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(contentOf(folder.filePath(aside[0])), QByteArray("latest"));
    }

    void blobOfAnotherAccountFails() {
        kelvra::test::TestHome home;
        SettingsStore store;
        await(store.writeValue("battlebornPath", QStringLiteral("/games/bb")));
        // Another account has another key: make this account's key a different one.
        const QString keyFile = home.path() + "/config/Kelvra/Kelvra Launcher/data-protection.key";
        QVERIFY(QFile::remove(keyFile));
        QVERIFY(!failureOf(store.readValue("battlebornPath")).isEmpty());
        QVERIFY(!QFile::exists(home.storeFile()));
        QCOMPARE(await(store.hasKey("battlebornPath")), false);
    }

    void damagedBlobFails() {
        kelvra::test::TestHome home;
        SettingsStore store;
        await(store.writeValue("FOV", QStringLiteral("90")));
        QFile file(home.storeFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray blob = file.readAll();
        file.close();
        for (const qsizetype at : {qsizetype(0), blob.size() / 2, blob.size() - 1}) {
            QByteArray damaged = blob;
            damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
            writeRaw(home.storeFile(), damaged);
            QVERIFY(!failureOf(store.readValue("FOV")).isEmpty());
            QVERIFY(!QFile::exists(home.storeFile()));
        }
        writeRaw(home.storeFile(), blob.left(blob.size() - 1));
        QVERIFY(!failureOf(store.readValue("FOV")).isEmpty());
    }

    // A problem with the data protection key never costs the settings: only a file that fails under a
    // key read whole is damaged and set aside. Every state a key file can be found in, against every
    // state of the settings file; "good" settings were written under the key the row then changes.
    void keyProblemsNeverDeleteSettings_data() {
        QTest::addColumn<QString>("key");      // absent, empty, short, long, unreadable, good
        QTest::addColumn<QString>("settings"); // absent, good, damaged
        QTest::addColumn<QString>("answer");   // what hasKey answers: "true", "false", or the failure's text
        QTest::addColumn<QString>("kept"); // the settings file afterwards: absent, unchanged, deleted, aside

        const QString unavailable = QStringLiteral("Cannot read the data protection key");
        QTest::newRow("no key, no settings") << "absent"
                                             << "absent"
                                             << "false"
                                             << "absent";
        // Without its key the file is another account's: the store's rule for those deletes it.
        QTest::newRow("no key, settings") << "absent"
                                          << "good"
                                          << "Failure on unprotecting data"
                                          << "deleted";
        QTest::newRow("no key, damaged") << "absent"
                                         << "damaged"
                                         << "Failure on unprotecting data"
                                         << "deleted";
        for (const char *key : {"empty", "short", "long"}) {
            QTest::addRow("%s key, no settings", key) << key << "absent"
                                                      << "false"
                                                      << "absent";
            QTest::addRow("%s key, settings", key) << key << "good"
                                                   << "false"
                                                   << "aside";
            QTest::addRow("%s key, damaged", key) << key << "damaged"
                                                  << "false"
                                                  << "aside";
        }
        QTest::newRow("unreadable key, no settings") << "unreadable"
                                                     << "absent"
                                                     << "false"
                                                     << "absent";
        QTest::newRow("unreadable key, settings") << "unreadable"
                                                  << "good" << unavailable << "unchanged";
        QTest::newRow("unreadable key, damaged") << "unreadable"
                                                 << "damaged" << unavailable << "unchanged";
        QTest::newRow("good key, no settings") << "good"
                                               << "absent"
                                               << "false"
                                               << "absent";
        QTest::newRow("good key, settings") << "good"
                                            << "good"
                                            << "true"
                                            << "unchanged";
        QTest::newRow("good key, damaged") << "good"
                                           << "damaged"
                                           << "Failure on unprotecting data"
                                           << "deleted";
    }

    void keyProblemsNeverDeleteSettings() {
        QFETCH(QString, key);
        QFETCH(QString, settings);
        QFETCH(QString, answer);
        QFETCH(QString, kept);

        kelvra::test::TestHome home;
        SettingsStore store;
        await(store.writeValue("battlebornPath", QStringLiteral("/games/bb")));
        const QString keyFile = home.path() + "/config/Kelvra/Kelvra Launcher/data-protection.key";
        const QByteArray goodKey = contentOf(keyFile);
        QCOMPARE(goodKey.size(), 32);

        if (settings == "absent")
            QVERIFY(QFile::remove(home.storeFile()));
        if (settings == "damaged")
            writeRaw(home.storeFile(), contentOf(home.storeFile()).replace(8, 4, "XXXX"));
        const QByteArray settingsBytes = contentOf(home.storeFile());

        if (key == "absent")
            QVERIFY(QFile::remove(keyFile));
        if (key == "empty")
            writeRaw(keyFile, QByteArray());
        if (key == "short")
            writeRaw(keyFile, goodKey.left(31));
        if (key == "long")
            writeRaw(keyFile, goodKey + '\n');
        if (key == "unreadable") { // a folder in the key's place: it opens, and every read fails
            QVERIFY(QFile::remove(keyFile));
            QVERIFY(QDir().mkpath(keyFile));
        }
        const QByteArray keyBytes = contentOf(keyFile);

        kelvra::test::StderrCapture console(stdout);
        const auto outcome = [&] {
            try {
                return await(store.hasKey("battlebornPath")) ? QStringLiteral("true")
                                                             : QStringLiteral("false");
            } catch (const std::exception &e) {
                return QString::fromUtf8(e.what());
            }
        }();
        QVERIFY2(outcome.startsWith(answer), qPrintable(outcome));

        const QDir keyFolder = QFileInfo(keyFile).dir();
        const QStringList keysAside = keyFolder.entryList({QStringLiteral("data-protection.key.unusable-*")});
        const QStringList settingsAside =
            QFileInfo(home.storeFile()).dir().entryList({QStringLiteral("settings.dat.unusable-*")});
        QCOMPARE(keyFolder.entryList({QStringLiteral("*.new")}), QStringList()); // no temporary key left
        if (kept == "absent" || kept == "deleted")
            QVERIFY(!QFile::exists(home.storeFile()));
        if (kept == "unchanged")
            QCOMPARE(contentOf(home.storeFile()), settingsBytes);
        if (kept == "aside") {
            QVERIFY(!QFile::exists(home.storeFile()));
            QCOMPARE(settingsAside.size(), 1);
            QCOMPARE(contentOf(QFileInfo(home.storeFile()).dir().filePath(settingsAside.first())),
                     settingsBytes);
        } else {
            QCOMPARE(settingsAside, QStringList());
        }
        // A key of the wrong length goes aside (with the settings file's suffix) as soon as it is used:
        // by this read when there is a file to decrypt, else by the write below.
        if (kept == "aside") {
            QCOMPARE(keysAside.size(), 1);
            QCOMPARE(contentOf(keyFolder.filePath(keysAside.first())), keyBytes);
            QCOMPARE(keysAside.first().mid(QStringLiteral("data-protection.key").size()),
                     settingsAside.first().mid(QStringLiteral("settings.dat").size()));
            // One line tells where both went.
            const QStringList lines = console.text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QCOMPARE(lines.size(), 1);
            QVERIFY2(
                lines.first().contains(keyFolder.filePath(keysAside.first())) &&
                    lines.first().contains(QFileInfo(home.storeFile()).dir().filePath(settingsAside.first())),
                qPrintable(lines.first()));
        }

        if (key == "unreadable") {
            // Nothing works without the key, and nothing is lost: with the key back, the settings are.
            QVERIFY(failureOf(store.writeValue("FOV", QStringLiteral("90")))
                        .startsWith(answer == "false" ? "Cannot read" : answer));
            QVERIFY(QDir(keyFile).removeRecursively());
            writeRaw(keyFile, goodKey);
            if (settings == "good")
                QCOMPARE(await(store.readValue("battlebornPath")), QStringLiteral("/games/bb"));
            else
                failureOf(store.readValue("battlebornPath")); // a damaged file is now found to be one
        }
        // Afterwards the store works: a write lands and reads back under a key of the right length.
        await(store.writeValue("FOV", QStringLiteral("90")));
        QCOMPARE(await(store.readValue("FOV")), QStringLiteral("90"));
        QCOMPARE(contentOf(keyFile).size(), 32);
        if (key == "empty" || key == "short" || key == "long")
            QCOMPARE(keyFolder.entryList({QStringLiteral("data-protection.key.unusable-*")}).size(), 1);
    }

    // Launchers that start together make the key at the same moment; they must all end up with one key.
    void keyMadeConcurrentlyIsOneKey() {
        kelvra::test::TestHome home;
        constexpr int kMakers = 8;
        std::vector<std::string> blobs(kMakers);
        std::vector<std::thread> makers;
        std::atomic<int> ready = 0;
        for (int i = 0; i < kMakers; ++i) {
            makers.emplace_back([&, i] {
                const auto protection = kelvra::platform::createDataProtection(u"Kelvra", u"Kelvra Launcher");
                ++ready;
                while (ready < kMakers) {
                }
                blobs[i] = protection->protect("secret " + std::to_string(i));
            });
        }
        for (auto &maker : makers)
            maker.join();
        const auto protection = kelvra::platform::createDataProtection(u"Kelvra", u"Kelvra Launcher");
        for (int i = 0; i < kMakers; ++i)
            QCOMPARE(protection->unprotect(blobs[i]), "secret " + std::to_string(i));
    }

    // A crash while the key was made leaves its temporary file; the next start removes it, but not a
    // file that another launcher may be making its key in right now.
    void leftoverTemporaryKeyIsRemovedAtStart() {
        kelvra::test::TestHome home;
        const QString folder = home.path() + "/config/Kelvra/Kelvra Launcher/";
        const QString leftover = folder + "data-protection.key.0123456789abcdef.new";
        const QString inTheMaking = folder + "data-protection.key.fedcba9876543210.new";
        writeRaw(leftover, QByteArray(32, 'k'));
        writeRaw(inTheMaking, QByteArray(32, 'k'));
        QFile old(leftover);
        QVERIFY(old.open(QIODevice::ReadWrite));
        QVERIFY(
            old.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        old.close();

        kelvra::platform::registerPlatformServices(); // what the next start does
        QVERIFY(!QFile::exists(leftover));
        QVERIFY(QFile::exists(inTheMaking));
        SettingsStore store;
        await(store.writeValue("FOV", QStringLiteral("90")));
        QCOMPARE(await(store.readValue("FOV")), QStringLiteral("90"));
    }

    void readErrorDoesNotDropOtherKeys() {
        kelvra::test::TestHome home;
        // A store path that exists but cannot be read as a file.
        QVERIFY(QDir().mkpath(home.storeFile()));
        SettingsStore store;
        QVERIFY(failureOf(store.writeValue("FOV", QStringLiteral("90")))
                    .contains("Cannot read the settings file"));
        QVERIFY(QFileInfo(home.storeFile()).isDir());
    }

    // A save that cannot write every byte leaves the old file exactly as it was and fails with the
    // file system's reason; once space is free again the next save writes, the failed values too.
    void fullDiskKeepsTheOldFile() {
        kelvra::test::TestHome home;
        kelvra::test::SmallDisk disk;
        if (!disk.isMounted())
            QSKIP(qPrintable("a small tmpfs cannot be mounted here: " + disk.failure()));
        qputenv("XDG_DATA_HOME", disk.path().toUtf8());
        SettingsStore store;
        await(store.writeValue("battlebornPath", QStringLiteral("/games/Battleborn")));
        await(store.writeValue("FOV", QStringLiteral("90")));
        const QByteArray before = contentOf(home.storeFile());
        QVERIFY(!before.isEmpty());

        // A slider drag issues many writes; the player hears of the failure once.
        auto &notifications = kelvra::Notifications::instance();
        notifications.dismiss();
        QSignalSpy shown(&notifications, &kelvra::Notifications::changed);
        disk.fill();
        std::vector<QCoro::Task<>> drag;
        for (const char *value : {"91.0", "92.0", "93.0"})
            drag.push_back(store.writeValue("FOV", QString::fromLatin1(value)));
        const QString failure = failureOf(store.writeValue("FOV", QStringLiteral("95.0")));
        for (auto &write : drag)
            QVERIFY(!failureOf(std::move(write)).isEmpty());
        QVERIFY2(failure.contains("No space left on device"), qPrintable(failure));
        QCOMPARE(shown.count(), 1);
        QCOMPARE(notifications.message(),
                 QStringLiteral("Your settings could not be saved: No space left on device."));
        QCOMPARE(contentOf(home.storeFile()), before);
        QCOMPARE(await(store.readValue("battlebornPath")), QStringLiteral("/games/Battleborn"));
        QCOMPARE(QDir(QFileInfo(home.storeFile()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("settings.dat")});

        // The next save that succeeds, of any key, holds the values the player was shown.
        disk.free();
        await(store.writeValue("subtitles", QStringLiteral("true")));
        QCOMPARE(await(store.readValue("FOV")), QStringLiteral("95.0"));
        QCOMPARE(await(store.readValue("subtitles")), QStringLiteral("true"));
        QCOMPARE(await(store.readValue("battlebornPath")), QStringLiteral("/games/Battleborn"));

        // After a save that worked, a new failure is news again.
        notifications.dismiss();
        shown.clear();
        disk.fill();
        QVERIFY(!failureOf(store.writeValue("FOV", QStringLiteral("96.0"))).isEmpty());
        QVERIFY(notifications.isShown());
        QCOMPARE(shown.count(), 1);
        disk.free();
        await(store.writeValue("FOV", QStringLiteral("96.0"))); // nothing unsaved is left for other tests
    }

    void overlappingOperationsLoseNothing() {
        kelvra::test::TestHome home;
        SettingsStore store;
        std::vector<QCoro::Task<>> pending;
        std::vector<QCoro::Task<std::optional<QString>>> reads;
        for (int i = 0; i < 300; ++i) {
            pending.push_back(store.writeValue(QStringLiteral("key%1").arg(i), QString::number(i)));
            pending.push_back(store.writeValue(QStringLiteral("same"), QString::number(i)));
            if (i == 150)
                reads.push_back(store.readValue(QStringLiteral("same")));
        }
        for (auto &task : pending)
            await(std::move(task));
        QCOMPARE(await(std::move(reads.front())), QStringLiteral("150"));
        QCOMPARE(await(store.readValue("same")), QStringLiteral("299"));
        for (int i = 0; i < 300; ++i)
            QCOMPARE(await(store.readValue(QStringLiteral("key%1").arg(i))), QString::number(i));
    }

    void killedWriterLeavesALoadableFile() {
        kelvra::test::TestHome home;
        SettingsStore store;
        for (int round = 0; round < 25; ++round) {
            QProcess writer;
            writer.start(QStringLiteral(STORE_WRITER));
            QVERIFY(writer.waitForStarted());
            QVERIFY(writer.waitForReadyRead(10000));
            QTest::qWait(QRandomGenerator::global()->bounded(5, 60));
            ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
            writer.waitForFinished();
            const QList<QByteArray> acknowledged = writer.readAllStandardOutput().trimmed().split('\n');
            const int last = acknowledged.constLast().toInt();
            const auto counter = await(store.readValue("counter"));
            QVERIFY2(counter.has_value(), "the store lost its file");
            QVERIFY2(counter->toInt() >= last, qPrintable(QStringLiteral("%1 < %2").arg(*counter).arg(last)));
        }
    }
};

QTEST_GUILESS_MAIN(TestStore)
#include "test_store.moc"
