#include "await.h"
#include "files.h"
#include "instance/singleinstance.h"
#include "instance/unansweringlauncherprompt.h"
#include "launcher.h"
#include "launcherwindow.h"
#include "otheruserserver.h"
#include "testhome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <qcoro/qcorosignal.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include <csignal>

namespace {

/// The real launcher, started as a player starts it, in the test's home folder.
std::unique_ptr<QProcess> startLauncher(const QString &program = QStringLiteral(KELVRA_LAUNCHER)) {
    auto launcher = std::make_unique<QProcess>();
    launcher->setProgram(program);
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

/// Stops launcher, as a launcher whose window thread waits for ever, until the guard goes; then it goes on
/// and is ended.
auto stopUntilTheEnd(QProcess &launcher) {
    ::kill(static_cast<pid_t>(launcher.processId()), SIGSTOP);
    return qScopeGuard([&launcher] {
        if (launcher.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(launcher.processId()), SIGCONT);
        launcher.terminate();
        launcher.waitForFinished(10000);
    });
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

    // A start beside a launcher that holds the lock but does not answer (stopped here) never runs beside
    // it: it waits for the player's decision, and meanwhile holds nothing and answers nothing.
    void startBesideAnUnansweringLauncherWaitsForThePlayer() {
        kelvra::test::TestHome home;
        const auto hung = startLauncher();
        QVERIFY(QTest::qWaitFor([&] { return lockWrittenBy(home, *hung); }, 15000));
        const QByteArray lock = kelvra::test::readAll(lockFile(home));
        const auto resume = stopUntilTheEnd(*hung);

        const auto next = startLauncher();
        QByteArray output;
        QVERIFY(printed(*next, output, "but does not answer"));
        QVERIFY2(!next->waitForFinished(2000), output.constData());
        QCOMPARE(kelvra::test::readAll(lockFile(home)), lock);
        QVERIFY2(!output.contains("Another start of the launcher"), output.constData());
        next->kill();
        QVERIFY(next->waitForFinished(10000));
    }

    // "End it and start" ends the launcher that does not answer only when its process runs the launcher's
    // program; then this start holds the lock and answers later starts. Otherwise the player is told in
    // words, and the other launcher and its lock stay as they are.
    void unansweringLauncherIsEndedOnlyWhenItRunsTheLauncher_data() {
        QTest::addColumn<QString>("launcherProgram");
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<QString>("failure");
        QTest::newRow("it runs the launcher") << QStringLiteral(KELVRA_LAUNCHER) << false << QString();
        // As after a package upgrade: the file it was started from has been replaced by another.
        QTest::newRow("it runs the launcher whose file was replaced") << QString() << true << QString();
        QTest::newRow("it runs another program")
            << QStringLiteral("/bin/sh") << false
            << QStringLiteral("It could not be ended. Close it yourself, then start the launcher again.");
    }
    void unansweringLauncherIsEndedOnlyWhenItRunsTheLauncher() {
        QFETCH(QString, launcherProgram);
        QFETCH(bool, replaced);
        QFETCH(QString, failure);
        kelvra::test::TestHome home;
        if (replaced) {
            launcherProgram = home.path() + QStringLiteral("/bin/kelvra-launcher");
            QVERIFY(QDir().mkpath(home.path() + QStringLiteral("/bin")));
            QVERIFY(QFile::copy(QStringLiteral(KELVRA_LAUNCHER), launcherProgram));
        }
        const auto hung = startLauncher(replaced ? launcherProgram : QStringLiteral(KELVRA_LAUNCHER));
        QVERIFY(QTest::qWaitFor([&] { return lockWrittenBy(home, *hung); }, 15000));
        if (replaced) {
            QVERIFY(QFile::remove(launcherProgram));
            QVERIFY(QFile::copy(QStringLiteral(KELVRA_LAUNCHER), launcherProgram));
        }
        const QByteArray lock = kelvra::test::readAll(lockFile(home));
        const auto resume = stopUntilTheEnd(*hung);

        kelvra::SingleInstance instance(home.supportDirectory(), launcherProgram);
        QCOMPARE(instance.claim(), kelvra::SingleInstance::Claim::HeldByUnansweringLauncher);
        QCOMPARE(kelvra::test::await(instance.endUnansweringLauncher()), failure);
        if (!failure.isEmpty()) {
            QCOMPARE(hung->state(), QProcess::Running);
            QCOMPARE(kelvra::test::readAll(lockFile(home)), lock);
            return;
        }
        QVERIFY(QTest::qWaitFor([&] { return hung->state() == QProcess::NotRunning; }, 5000));
        QCOMPARE(hung->exitStatus(), QProcess::CrashExit);
        QVERIFY(kelvra::test::readAll(lockFile(home))
                    .startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
        // A later start hands over to this process, which answers from its event loop.
        int broughtForward = 0;
        connect(&instance, &kelvra::SingleInstance::activationRequested, this, [&] { ++broughtForward; });
        const auto later = startLauncher();
        QVERIFY(QTest::qWaitFor([&] { return later->state() == QProcess::NotRunning; }, 15000));
        QCOMPARE(later->exitCode(), 0);
        QCOMPARE(broughtForward, 1);
    }

    // The question by keyboard alone: the primary action has the focus, Enter and Space press the focused
    // button, Tab reaches Cancel, Escape cancels; every way decides once.
    void promptByKeyboard_data() {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<bool>("start");
        QTest::newRow("Return") << QList<int>{Qt::Key_Return} << true;
        QTest::newRow("keypad Enter") << QList<int>{Qt::Key_Enter} << true;
        QTest::newRow("Space") << QList<int>{Qt::Key_Space} << true;
        QTest::newRow("Escape") << QList<int>{Qt::Key_Escape} << false;
        QTest::newRow("Tab to Cancel, Return") << QList<int>{Qt::Key_Tab, Qt::Key_Return} << false;
    }
    void promptByKeyboard() {
        QFETCH(QList<int>, keys);
        QFETCH(bool, start);
        int endsAsked = 0;
        kelvra::UnansweringLauncherPrompt prompt([&]() -> QCoro::Task<QString> {
            ++endsAsked;
            co_return QString();
        });
        QQmlApplicationEngine engine;
        QQuickWindow *window = showPrompt(engine, prompt);
        QVERIFY(window);
        QSignalSpy decided(&prompt, &kelvra::UnansweringLauncherPrompt::decided);
        for (int key : keys)
            QTest::keyClick(window, Qt::Key(key));
        QVERIFY(QTest::qWaitFor([&] { return decided.count() > 0; }, 5000));
        QCOMPARE(decided.count(), 1);
        QCOMPARE(decided.constFirst().constFirst().toBool(), start);
        QCOMPARE(endsAsked, start ? 1 : 0);
    }

    // A launcher that could not be ended leaves the question open, with the reason in words under it;
    // while it is being ended, neither button can be pressed.
    void promptTellsWhyItCouldNotEnd() {
        const QString why =
            QStringLiteral("It could not be ended. Close it yourself, then start the launcher again.");
        QTimer endFinishes;
        endFinishes.setSingleShot(true);
        kelvra::UnansweringLauncherPrompt prompt([&]() -> QCoro::Task<QString> {
            endFinishes.start(200);
            co_await qCoro(&endFinishes, &QTimer::timeout);
            co_return why;
        });
        QQmlApplicationEngine engine;
        QQuickWindow *window = showPrompt(engine, prompt);
        QVERIFY(window);
        QSignalSpy decided(&prompt, &kelvra::UnansweringLauncherPrompt::decided);
        auto *endButton = kelvra::test::namedItem(*window, QStringLiteral("endButton"));
        auto *cancelButton = kelvra::test::namedItem(*window, QStringLiteral("cancelButton"));
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(prompt.ending());
        QVERIFY(!endButton->isEnabled());
        QVERIFY(!cancelButton->isEnabled());
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return !prompt.ending(); }, 5000));
        auto *failure = kelvra::test::namedItem(*window, QStringLiteral("failure"));
        QVERIFY(failure->isVisible());
        QCOMPARE(failure->property("text").toString(), why);
        QVERIFY(endButton->isEnabled());
        QCOMPARE(decided.count(), 0);
        QTest::keyClick(window, Qt::Key_Escape);
        QCOMPARE(decided.count(), 1);
        QCOMPARE(decided.constFirst().constFirst().toBool(), false);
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
        // The other user's server accepts in a process of its own, maybe only after the launcher has
        // printed that line.
        QVERIFY(QTest::qWaitFor([&] { return other.connections() >= 1; }, 5000));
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
    static QString lockFile(const kelvra::test::TestHome &home) {
        return home.supportDirectory() + QStringLiteral("/launcher.lock");
    }

    /// The question's window, shown with prompt; nothing when it did not show.
    static QQuickWindow *showPrompt(QQmlApplicationEngine &engine,
                                    kelvra::UnansweringLauncherPrompt &prompt) {
        kelvra::addModuleImportPath(engine);
        engine.setInitialProperties({{QStringLiteral("prompt"), QVariant::fromValue(&prompt)}});
        engine.load(QUrl(QStringLiteral("qrc:/Kelvra/instance/UnansweringLauncherWindow.qml")));
        if (engine.rootObjects().size() != 1)
            return nullptr;
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        window->show();
        window->requestActivate();
        return QTest::qWaitForWindowActive(window) ? window : nullptr;
    }

    /// Whether launcher has taken the lock and written all of it: its process id, program, host, host
    /// and boot ids, a line each.
    static bool lockWrittenBy(const kelvra::test::TestHome &home, const QProcess &launcher) {
        const QByteArray lock = kelvra::test::readAll(lockFile(home));
        return lock.startsWith(QByteArray::number(launcher.processId()) + '\n') && lock.count('\n') == 5;
    }

    /// Whether a launcher has taken the lock in this home: it answers later starts from then on.
    static bool lockTaken(const kelvra::test::TestHome &home) {
        return QFile::exists(home.supportDirectory() + QStringLiteral("/launcher.lock"));
    }
};

QTEST_MAIN(TestInstance)
#include "test_instance.moc"
