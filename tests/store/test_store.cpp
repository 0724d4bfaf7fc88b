#include "platform/services.h"
#include "store/settingsstore.h"
#include "store/storefile.h"
#include "await.h"
#include "testhome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <csignal>
#include <qcoro/qcorotask.h>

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

void writeRaw(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray encrypted(const QByteArray &text) {
    return QByteArray::fromStdString(kelvra::platform::services().dataProtection->protect(text.toStdString()));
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
        QCOMPARE(decryptedFile(home.storeFile()),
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
        writeRaw(home.storeFile(), encrypted(R"({"FOV":90,"a":"1","b":null,"c":[1],"d":{"x":"y"},"e":true})"));
        SettingsStore store;
        QCOMPARE(await(store.hasKey("FOV")), false);
        QCOMPARE(await(store.readValue("FOV")), std::nullopt);
        QCOMPARE(await(store.readValue("a")), QStringLiteral("1"));
        await(store.writeValue("z", QStringLiteral("2")));
        QCOMPARE(decryptedFile(home.storeFile()), QByteArray(R"({"a":"1","z":"2"})"));
    }

    void unreadableFileIsDeletedAndFails_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("encrypt");
        QTest::addColumn<QString>("message");
        QTest::newRow("zero-length file") << QByteArray() << false << "Failure on unprotecting data";
        QTest::newRow("not a protected blob") << QByteArray("{\"FOV\":\"90\"}") << false
                                              << "Failure on unprotecting data";
        QTest::newRow("JSON array") << QByteArray(R"(["battlebornPath"])") << true << "JSON is not an object.";
        QTest::newRow("not JSON") << QByteArray(R"({"FOV":)") << true << "parse error";
        QTest::newRow("not UTF-8") << QByteArray("{\"FOV\":\"\xff\"}") << true << "not valid UTF-8";
    }

    void unreadableFileIsDeletedAndFails() {
        QFETCH(QByteArray, content);
        QFETCH(bool, encrypt);
        QFETCH(QString, message);
        kelvra::test::TestHome home;
        writeRaw(home.storeFile(), encrypt ? encrypted(content) : content);
        SettingsStore store;
        QVERIFY2(failureOf(store.hasKey("battlebornPath")).contains(message), qPrintable(message));
        QVERIFY(!QFile::exists(home.storeFile()));
        QCOMPARE(await(store.hasKey("battlebornPath")), false);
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

    void readErrorDoesNotDropOtherKeys() {
        kelvra::test::TestHome home;
        // A store path that exists but cannot be read as a file.
        QVERIFY(QDir().mkpath(home.storeFile()));
        SettingsStore store;
        QVERIFY(failureOf(store.writeValue("FOV", QStringLiteral("90"))).contains("Cannot read the settings file"));
        QVERIFY(QFileInfo(home.storeFile()).isDir());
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
