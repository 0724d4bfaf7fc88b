#include "notifications/notifications.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using kelvra::Notifications;

namespace {

/// What the player sees: the message and its action while one is shown, else nothing.
QString shown() {
    const Notifications &notifications = Notifications::instance();
    if (!notifications.isShown())
        return QStringLiteral("-");
    return notifications.message() +
           (notifications.actionText().isEmpty() ? "" : " [" + notifications.actionText() + "]");
}

} // namespace

class TestNotifications : public QObject {
    Q_OBJECT

private slots:
    void init() {
        Notifications::instance().dismiss();
        Notifications::instance().hold(false);
    }

    // Steps: "show A", "show A with action", "act", "dismiss"; after each, what is shown and how often an
    // action has run.
    void steps_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("seen");
        QTest::addColumn<QList<int>>("actionRuns");

        QTest::newRow("a message, dismissed")
            << QStringList{"show One", "dismiss"} << QStringList{"One", "-"} << QList<int>{0, 0};
        QTest::newRow("acting runs the action once and hides the message")
            << QStringList{"show One with action", "act", "act"} << QStringList{"One [Act]", "-", "-"}
            << QList<int>{0, 1, 1};
        QTest::newRow("dismissing forgets the action")
            << QStringList{"show One with action", "dismiss", "act"} << QStringList{"One [Act]", "-", "-"}
            << QList<int>{0, 0, 0};
        QTest::newRow("a new message replaces the shown one and its action")
            << QStringList{"show One with action", "show Two", "act"} << QStringList{"One [Act]", "Two", "-"}
            << QList<int>{0, 0, 0};
        QTest::newRow("a message without an action")
            << QStringList{"show One", "act"} << QStringList{"One", "-"} << QList<int>{0, 0};
    }

    void steps() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, seen);
        QFETCH(QList<int>, actionRuns);
        Notifications &notifications = Notifications::instance();
        int runs = 0;
        for (int i = 0; i < steps.size(); ++i) {
            const QStringList words = steps[i].split(' ');
            if (words[0] == "show")
                notifications.show(words[1], words.size() > 2 ? "Act" : "",
                                   words.size() > 2 ? std::function<void()>([&] { ++runs; }) : nullptr);
            else if (words[0] == "act")
                notifications.triggerAction();
            else
                notifications.dismiss();
            QCOMPARE(shown(), seen[i]);
            QCOMPARE(runs, actionRuns[i]);
        }
    }

    // An action may tell the player something of its own: that message stays.
    void actionThatShowsAMessage() {
        Notifications &notifications = Notifications::instance();
        notifications.show("Not found", "Choose", [&] { notifications.show("Found"); });
        notifications.triggerAction();
        QCOMPARE(shown(), "Found");
    }

    // A message goes by itself after six seconds; a new one starts its own six seconds.
    void messageGoesAfterItsTime() {
        Notifications &notifications = Notifications::instance();
        QSignalSpy changes(&notifications, &Notifications::changed);
        notifications.show("One");
        QTest::qWait(3000);
        notifications.show("Two");
        QElapsedTimer shownFor;
        shownFor.start();
        QVERIFY(QTest::qWaitFor([&] { return !notifications.isShown(); }, 10000));
        QVERIFY(shownFor.elapsed() >=
                5000); // not the 3 s left of the first one; coarse timers may fire a little early
        QCOMPARE(changes.count(), 3);
    }

    // A message with an action waits for the player, even when it replaced one that was timed.
    void messageWithAnActionWaits() {
        Notifications &notifications = Notifications::instance();
        notifications.show("Timed");
        notifications.show("Not found", "Choose", [] {});
        QVERIFY(!QTest::qWaitFor([&] { return !notifications.isShown(); },
                                 Notifications::kShowTime.count() + 2000));
        QCOMPARE(shown(), "Not found [Choose]");
    }

    // A timed message stays while the player holds it, also one shown during the hold, and has its
    // whole time again once let go.
    void heldMessageStays() {
        Notifications &notifications = Notifications::instance();
        notifications.show("One");
        notifications.hold(true);
        notifications.show("Could not open /some/folder");
        QVERIFY(!QTest::qWaitFor([&] { return !notifications.isShown(); },
                                 Notifications::kShowTime.count() + 2000));
        notifications.hold(false);
        QElapsedTimer shownFor;
        shownFor.start();
        QVERIFY(QTest::qWaitFor([&] { return !notifications.isShown(); }, 10000));
        QVERIFY(shownFor.elapsed() >= 5000); // coarse timers may fire a little early
    }
};

QTEST_GUILESS_MAIN(TestNotifications)
#include "test_notifications.moc"
