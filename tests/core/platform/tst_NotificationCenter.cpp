/*
 * Checks that posting a name calls the callbacks registered under it in the order they were added,
 * and that a callback is dropped once the token returned by addObserver() is destroyed. The last
 * test changes the observers while a post is under way.
 */
#include "core/platform/NotificationCenter.h"

#include <QStringList>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillory;

class tst_NotificationCenter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void postReachesObserversOfThatNameInOrder() {
        NotificationCenter center;
        QStringList calls;
        const auto first =
            center.addObserver(NotificationCenter::becomeKey, [&] { calls.append(u"first"_s); });
        const auto other =
            center.addObserver(NotificationCenter::didResign, [&] { calls.append(u"resign"_s); });
        const auto second =
            center.addObserver(NotificationCenter::becomeKey, [&] { calls.append(u"second"_s); });
        center.post(NotificationCenter::becomeKey);
        QCOMPARE(calls, QStringList({u"first"_s, u"second"_s}));
        // Posting a name without observers is allowed and calls nobody.
        center.post(u"nobody"_s);
        QCOMPARE(calls.size(), 2);
    }

    void destroyedTokenStopsDeliveries() {
        NotificationCenter center;
        int calls = 0;
        auto token = center.addObserver(NotificationCenter::didClose, [&] { ++calls; });
        center.post(NotificationCenter::didClose);
        token.reset();
        center.post(NotificationCenter::didClose);
        QCOMPARE(calls, 1);
    }

    // The main window's observers may go away while the notification that closes it is delivered.
    void observerRemovedDuringPostIsNotCalled() {
        NotificationCenter center;
        std::unique_ptr<ObservationToken> second;
        int secondCalls = 0;
        int laterCalls = 0;
        std::unique_ptr<ObservationToken> later;
        const auto first = center.addObserver(NotificationCenter::didClose, [&] {
            second.reset();
            // The second post runs this callback again. Without the check it would replace the
            // later observer during that post, before the old one had been counted.
            if (!later)
                later = center.addObserver(NotificationCenter::didClose, [&] { ++laterCalls; });
        });
        // Has to be added after first, so that it is still waiting its turn when first removes it.
        second = center.addObserver(NotificationCenter::didClose, [&] { ++secondCalls; });
        center.post(NotificationCenter::didClose);
        QCOMPARE(secondCalls, 0);
        // An observer added during a post is reached only by the next one, hence 0 here and 1
        // below.
        QCOMPARE(laterCalls, 0);
        center.post(NotificationCenter::didClose);
        QCOMPARE(laterCalls, 1);
    }
};

QTEST_GUILESS_MAIN(tst_NotificationCenter)
#include "tst_NotificationCenter.moc"
