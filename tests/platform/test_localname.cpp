/*
 * Checks which folder the launcher's local socket is placed in, what claim() does with that folder
 * and with leftovers, and whether a connected server is recognized as this user's. Each test first
 * makes a Home, which points the environment at a temporary folder, and only then creates the
 * name. After that the order is claim, listen, connect, and ask about the peer through the
 * connected socket. Root is needed because some folders and servers must belong to another user.
 */
#include "otheruserserver.h"
#include "platform/localname.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using kelvra::platform::createLocalName;
using kelvra::platform::LocalName;
using kelvra::test::OtherUserServer;

namespace {

const std::u16string kKey = u"kelvra-launcher-test";

/// A fresh home with $HOME, $XDG_CACHE_HOME unset and $XDG_RUNTIME_DIR as each case sets it.
struct Home {
    QTemporaryDir dir;
    // The variables stay set when a Home is gone, while its folder is deleted. Each test therefore
    // needs a Home of its own that lives to the end of the test.
    Home() {
        qputenv("HOME", dir.path().toUtf8());
        qunsetenv("XDG_CACHE_HOME");
        qunsetenv("XDG_RUNTIME_DIR");
    }
    // This and fallback() only put paths together; a test has to create the folders it wants to
    // exist.
    QString runtime() const { return dir.path() + QStringLiteral("/runtime"); }
    QString fallback() const { return dir.path() + QStringLiteral("/.cache/kelvra-launcher"); }
};

QString folderOf(const LocalName &name) {
    return QFileInfo(QString::fromStdU16String(name.fullName())).path();
}

mode_t modeOf(const QString &folder) {
    // lstat looks at a link itself and not at its target, so a link in place of the folder would
    // show. The mask drops the file type: 040700 becomes 0700. A failed call gives 0, which never
    // equals the expected mode.
    struct stat status {};
    return ::lstat(QFile::encodeName(folder).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

void makeFolder(const QString &folder, mode_t mode, uid_t owner) {
    QVERIFY(QDir().mkpath(folder));
    // Folders made by mkpath get rights narrowed by the umask, so the exact mode is set
    // afterwards. The owner's number is used for the group as well.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode), 0);
    QCOMPARE(::chown(QFile::encodeName(folder).constData(), owner, owner), 0);
}

} // namespace

class TestLocalName : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // A skip in initTestCase skips the tests of the whole class.
        if (::geteuid() != 0)
            QSKIP("the other user's folders and sockets need root");
    }

    // The socket lies in $XDG_RUNTIME_DIR only when that is a folder of this user's that no one else may
    // enter; otherwise in a 0700 folder of the launcher's own in the cache folder.
    void folder_data() {
        QTest::addColumn<QString>("runtime"); // "unset", or how the runtime folder is made
        QTest::addColumn<bool>("inRuntime");
        QTest::newRow("the user's own, 0700") << "private" << true;
        QTest::newRow("unset") << "unset" << false;
        QTest::newRow("others may enter") << "0755" << false;
        QTest::newRow("of another user") << "other user" << false;
        QTest::newRow("a link to a folder of the user's own") << "link" << false;
        QTest::newRow("a relative path") << "relative" << false;
    }
    void folder() {
        QFETCH(QString, runtime);
        QFETCH(bool, inRuntime);
        Home home;
        if (runtime == QLatin1String("private"))
            makeFolder(home.runtime(), 0700, ::geteuid());
        else if (runtime == QLatin1String("0755"))
            makeFolder(home.runtime(), 0755, ::geteuid());
        else if (runtime == QLatin1String("other user"))
            makeFolder(home.runtime(), 0700, OtherUserServer::kUid);
        else if (runtime == QLatin1String("link")) {
            // The target itself would be acceptable, private and owned by this user, so only the
            // link can be the reason for turning it down.
            makeFolder(home.dir.path() + QStringLiteral("/elsewhere"), 0700, ::geteuid());
            QVERIFY(QFile::link(home.dir.path() + QStringLiteral("/elsewhere"), home.runtime()));
        }
        // No folder is made for this row; the value alone, not beginning at the root, must rule it
        // out. For "unset" the variable stays as Home left it.
        if (runtime == QLatin1String("relative"))
            qputenv("XDG_RUNTIME_DIR", "runtime");
        else if (runtime != QLatin1String("unset"))
            qputenv("XDG_RUNTIME_DIR", home.runtime().toUtf8());

        const auto name = createLocalName(kKey);
        const QString folder = folderOf(*name);
        QCOMPARE(QFileInfo(QString::fromStdU16String(name->fullName())).fileName(),
                 QString::fromStdU16String(kKey));
        QCOMPARE(folder, inRuntime ? home.runtime() : home.fallback());
        // An empty string means success; otherwise claim() returns the reason, as the fallback
        // test below shows.
        QCOMPARE(name->claim(), std::string());
        // Holds for both places: by now the folder must exist with exactly these rights, even in
        // the rows where the test made none.
        QCOMPARE(modeOf(folder), mode_t(0700));
        // Listening shows that the path really works for a socket, beyond being the expected text.
        QLocalServer server;
        QVERIFY2(server.listen(QString::fromStdU16String(name->fullName())),
                 qPrintable(server.errorString()));
    }

    // A fallback folder that someone made with other rights than the launcher's is not used.
    void fallbackFolderNotTheUsersOwn_data() {
        QTest::addColumn<QString>("made");
        QTest::newRow("others may enter") << "0755";
        QTest::newRow("of another user") << "other user";
        QTest::newRow("a link to a folder of the user's own") << "link";
    }
    void fallbackFolderNotTheUsersOwn() {
        QFETCH(QString, made);
        Home home;
        // The parent must exist already, as creating a link does not create the folders above it.
        QVERIFY(QDir().mkpath(home.dir.path() + QStringLiteral("/.cache")));
        if (made == QLatin1String("0755"))
            makeFolder(home.fallback(), 0755, ::geteuid());
        else if (made == QLatin1String("other user"))
            makeFolder(home.fallback(), 0700, OtherUserServer::kUid);
        else {
            makeFolder(home.dir.path() + QStringLiteral("/elsewhere"), 0700, ::geteuid());
            QVERIFY(QFile::link(home.dir.path() + QStringLiteral("/elsewhere"), home.fallback()));
        }
        // Home leaves the runtime folder unset, so the fallback is the only candidate. It must be
        // refused as it is, not repaired.
        const auto name = createLocalName(kKey);
        const std::string refused = name->claim();
        QVERIFY2(refused.find("is not a folder that this user alone may enter") != std::string::npos,
                 refused.c_str());
    }

    // What lies at the name in the user's own folder, whoever owns it, was left behind: the claim clears it
    // and the launcher's server listens there.
    void leftoverAtTheNameIsCleared() {
        Home home;
        const auto name = createLocalName(kKey);
        const QString full = QString::fromStdU16String(name->fullName());
        // claim() has not run yet, so the test makes the folder in which the other user's server
        // puts its socket.
        makeFolder(folderOf(*name), 0700, ::geteuid());
        { const OtherUserServer other(full); }
        // The other server lived only within its block. Whatever it left at the path has to go,
        // since a socket cannot be bound to a name that exists.
        QCOMPARE(name->claim(), std::string());
        QLocalServer server;
        QVERIFY2(server.listen(full), qPrintable(server.errorString()));
        QLocalSocket socket;
        socket.connectToServer(full);
        // The server need not accept for this to succeed: the kernel completes the connection once
        // it is queued.
        QVERIFY(socket.waitForConnected(10000));
        QVERIFY(name->servedByThisUser(socket.socketDescriptor()));
    }

    // The peer's credentials, not the socket file's owner, tell whose the server is.
    void servedByThisUser_data() {
        QTest::addColumn<bool>("otherUser");
        QTest::newRow("this user's server") << false;
        QTest::newRow("another user's server, its socket file made this user's") << true;
    }
    void servedByThisUser() {
        QFETCH(bool, otherUser);
        Home home;
        const auto name = createLocalName(kKey);
        const QString full = QString::fromStdU16String(name->fullName());
        // Must come before either server starts, because claim() clears what lies at the name and
        // would take away a live server's socket.
        QCOMPARE(name->claim(), std::string());
        // Both are declared outside the branches so that the server started is still alive when
        // the socket connects.
        QLocalServer own;
        std::unique_ptr<OtherUserServer> other;
        if (otherUser) {
            other = std::make_unique<OtherUserServer>(full);
            // Now the socket file belongs to this user while the process behind it does not, so a
            // check of the file's owner would give the wrong answer.
            QCOMPARE(::chown(QFile::encodeName(full).constData(), ::geteuid(), ::getegid()), 0);
        } else {
            QVERIFY(own.listen(full));
        }
        QLocalSocket socket;
        socket.connectToServer(full);
        QVERIFY(socket.waitForConnected(10000));
        QCOMPARE(name->servedByThisUser(socket.socketDescriptor()), !otherUser);
    }
};

QTEST_GUILESS_MAIN(TestLocalName)
#include "test_localname.moc"
