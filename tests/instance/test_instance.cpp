#include "files.h"
#include "otheruserserver.h"
#include "testhome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include <csignal>

namespace {

/// The real launcher, started as a player starts it, in the test's home folder.
std::unique_ptr<QProcess> startLauncher() {
    auto launcher = std::make_unique<QProcess>();
    launcher->setProgram(QStringLiteral(KELVRA_LAUNCHER));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    launcher->setProcessEnvironment(environment);
    launcher->start();
    if (!launcher->waitForStarted())
        qFatal("cannot start the launcher: %s", qPrintable(launcher->errorString()));
    return launcher;
}

/// Whether the running launcher has printed line.
bool printed(QProcess &launcher, QByteArray &seen, const QByteArray &line) {
    return QTest::qWaitFor(
        [&] {
            seen += launcher.readAllStandardOutput();
            return seen.contains(line);
        },
        15000);
}

/// A later start, which must find the running launcher, ask it forward and end with 0 at once.
void startAndExpectHandOver() {
    const auto second = startLauncher();
    QVERIFY2(second->waitForFinished(10000), "the second start did not end");
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
}

const QByteArray kBroughtForward = "Another start of the launcher brought this window forward";

/// A runtime folder of the test home's own, as a session gives one to each user: the launcher's socket
/// lies there.
QString makeRuntimeFolder(const kelvra::test::TestHome &home) {
    const QString folder = home.path() + QStringLiteral("/runtime");
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", folder.toUtf8());
    return folder;
}

/// The path of the launcher's socket in folder, once a launcher listens there; empty before.
QString socketIn(const QString &folder) {
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::System);
    return entries.size() == 1 ? entries.constFirst().filePath() : QString();
}

/// The path at which the launchers of this home listen: one is started, asked for it, and killed.
QString learnSocketPath(const QString &runtime) {
    const auto probe = startLauncher();
    QString path;
    if (!QTest::qWaitFor([&] { return !(path = socketIn(runtime)).isEmpty(); }, 15000))
        return {};
    probe->kill();
    probe->waitForFinished(10000);
    QFile::remove(path);
    return path;
}

/// The launcher that took over answers a later start, which ends; then it is ended too.
void expectToAnswerALaterStart(QProcess &launcher, QByteArray &output) {
    QCOMPARE(launcher.state(), QProcess::Running);
    startAndExpectHandOver();
    QVERIFY(printed(launcher, output, kBroughtForward));
    launcher.terminate();
    QVERIFY(launcher.waitForFinished(10000));
}

} // namespace

class TestInstance : public QObject {
    Q_OBJECT

private slots:
    // A second start leaves one launcher running, the first, which was asked to come forward.
    void secondStartBringsTheFirstForward() {
        kelvra::test::TestHome home;
        const auto first = startLauncher();
        QByteArray output;
        QVERIFY(QTest::qWaitFor([&] { return lockTaken(home); }, 15000));
        startAndExpectHandOver();
        QVERIFY(printed(*first, output, kBroughtForward));
        startAndExpectHandOver();
        QVERIFY(QTest::qWaitFor(
            [&] {
                output += first->readAllStandardOutput();
                return output.count(kBroughtForward) == 2;
            },
            15000));
        QCOMPARE(first->state(), QProcess::Running);
        first->terminate();
        QVERIFY(first->waitForFinished(10000));
    }

    // A launcher killed outright leaves its lock and socket behind; the next start takes them over and
    // answers the start after it.
    void leftoversOfAKilledLauncherNeverBlock() {
        kelvra::test::TestHome home;
        const auto killed = startLauncher();
        QVERIFY(QTest::qWaitFor([&] { return lockTaken(home); }, 15000));
        killed->kill(); // SIGKILL: nothing is cleaned up
        QVERIFY(killed->waitForFinished(10000));
        QVERIFY(lockTaken(home));

        const auto next = startLauncher();
        QVERIFY(!next->waitForFinished(3000));
        QByteArray output;
        expectToAnswerALaterStart(*next, output);
    }

    // A launcher that holds the lock but does not answer (stopped here) keeps no one waiting for long:
    // the next start goes on after two seconds, and answers later starts itself.
    void hungLauncherNeverBlocks() {
        kelvra::test::TestHome home;
        const auto hung = startLauncher();
        QVERIFY(QTest::qWaitFor([&] { return lockTaken(home); }, 15000));
        ::kill(static_cast<pid_t>(hung->processId()), SIGSTOP);
        const auto resume = qScopeGuard([&] {
            ::kill(static_cast<pid_t>(hung->processId()), SIGCONT);
            hung->terminate();
            hung->waitForFinished(10000);
        });

        const auto next = startLauncher();
        QByteArray output;
        QVERIFY(printed(*next, output, "does not answer; starting anyway"));
        expectToAnswerALaterStart(*next, output);
    }

    // A lock that a launcher on another machine left in a shared home folder (that machine crashed) is
    // taken over once it has not been renewed for longer than the bound, and the log says so; a lock of
    // another machine that was renewed within the bound belongs to a launcher that may well run there.
    void lockOfAnotherMachine_data() {
        QTest::addColumn<int>("minutesSinceRenewal");
        QTest::addColumn<bool>("takenOver");
        QTest::newRow("not renewed for longer than the bound") << 11 << true;
        QTest::newRow("renewed within the bound") << 9 << false;
    }
    void lockOfAnotherMachine() {
        QFETCH(int, minutesSinceRenewal);
        QFETCH(bool, takenOver);
        kelvra::test::TestHome home;
        // As QLockFile writes it: process id, program, host name, host id, boot id. Process 1 runs here,
        // but the lock is not this machine's.
        const QString lockFile = home.supportDirectory() + QStringLiteral("/launcher.lock");
        const QByteArray foreign =
            "1\nkelvra-launcher\nelsewhere.example\n0f0f0f0f0f0f0f0f\n1e1e1e1e1e1e1e1e\n";
        kelvra::test::makeFile(lockFile, foreign);
        QFile lock(lockFile);
        QVERIFY(lock.open(QIODevice::ReadWrite));
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-60 * minutesSinceRenewal),
                                 QFileDevice::FileModificationTime));
        lock.close();

        const auto next = startLauncher();
        QByteArray output;
        if (takenOver) {
            QVERIFY(printed(*next, output, "Took over the lock"));
            QVERIFY2(output.contains("of a launcher on elsewhere.example, not renewed for 11 minutes"),
                     output.constData());
            QVERIFY(kelvra::test::readAll(lockFile) != foreign);
            expectToAnswerALaterStart(*next, output);
        } else {
            QVERIFY(printed(*next, output, "does not answer"));
            QVERIFY2(!output.contains("Took over"), output.constData());
            QCOMPARE(kelvra::test::readAll(lockFile), foreign);
            next->terminate();
            QVERIFY(next->waitForFinished(10000));
        }
    }

    // A socket that another user made at the name before the first start neither captures the launcher
    // nor keeps it from listening: it answers later starts itself, and the other user hears nothing.
    void nameTakenByAnotherUser() {
        if (::geteuid() != 0)
            QSKIP("another user's socket needs root");
        kelvra::test::TestHome home;
        const QString runtime = makeRuntimeFolder(home);
        const QString path = learnSocketPath(runtime);
        QVERIFY(!path.isEmpty());
        kelvra::test::OtherUserServer other(path);

        const auto first = startLauncher();
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo(path).ownerId() == ::geteuid(); }, 15000));
        QByteArray output;
        expectToAnswerALaterStart(*first, output);
        QCOMPARE(other.connections(), 0);
    }

    // A start that finds another user's server at the name while the lock is held tells it nothing.
    void serverOfAnotherUserIsToldNothing() {
        if (::geteuid() != 0)
            QSKIP("another user's socket needs root");
        kelvra::test::TestHome home;
        const QString runtime = makeRuntimeFolder(home);
        const auto running = startLauncher();
        QString path;
        QVERIFY(QTest::qWaitFor([&] { return !(path = socketIn(runtime)).isEmpty(); }, 15000));
        QVERIFY(QFile::remove(path));
        kelvra::test::OtherUserServer other(path);

        const auto next = startLauncher();
        QByteArray output;
        QVERIFY(printed(*next, output, "is served by a program of another user, which is told nothing"));
        QVERIFY(other.connections() >= 1);
        QCOMPARE(other.bytesReceived(), 0);
        for (QProcess *launcher : {next.get(), running.get()}) {
            launcher->terminate();
            QVERIFY(launcher->waitForFinished(10000));
        }
    }

    // A peer that sends more than a request's few bytes is cut off, and the launcher goes on answering.
    void peerSendingTooMuchIsCutOff_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("a megabyte without a line break") << QByteArray(1 << 20, 'x');
        QTest::newRow("a line just over the bound") << QByteArray(64, 'x') + '\n';
    }
    void peerSendingTooMuchIsCutOff() {
        QFETCH(QByteArray, sent);
        kelvra::test::TestHome home;
        const QString runtime = makeRuntimeFolder(home);
        const auto launcher = startLauncher();
        QString path;
        QVERIFY(QTest::qWaitFor([&] { return !(path = socketIn(runtime)).isEmpty(); }, 15000));

        QLocalSocket peer;
        peer.connectToServer(path);
        QVERIFY(peer.waitForConnected(10000));
        peer.write(sent);
        QVERIFY(QTest::qWaitFor([&] { return peer.state() == QLocalSocket::UnconnectedState; }, 15000));
        QByteArray output;
        QVERIFY(printed(*launcher, output, "sent more than 64 bytes without a request; cut it off"));
        expectToAnswerALaterStart(*launcher, output);
    }

private:
    /// Whether a launcher has taken the lock in this home: it answers later starts from then on.
    static bool lockTaken(const kelvra::test::TestHome &home) {
        return QFile::exists(home.supportDirectory() + QStringLiteral("/launcher.lock"));
    }
};

QTEST_GUILESS_MAIN(TestInstance)
#include "test_instance.moc"
