#include "files.h"
#include "testhome.h"

#include <QDateTime>
#include <QFile>

#include <QProcess>
#include <QTest>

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

private:
    /// Whether a launcher has taken the lock in this home: it answers later starts from then on.
    static bool lockTaken(const kelvra::test::TestHome &home) {
        return QFile::exists(home.supportDirectory() + QStringLiteral("/launcher.lock"));
    }
};

QTEST_GUILESS_MAIN(TestInstance)
#include "test_instance.moc"
