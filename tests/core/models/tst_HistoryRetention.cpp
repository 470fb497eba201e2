/*
 * Tests for HistoryRetention::expired, which takes versions ordered newest first and the current
 * time, and returns the indices of those to remove. Two helpers let the tables speak in minutes:
 * one turns ages into versions, the other turns the returned indices back into the ages that
 * remain. The cases cover the thinning by age, the bound on the number of versions and the bound
 * on their total size.
 */
#include "core/models/HistoryRetention.h"

#include <QTest>
#include <QTimeZone>

using namespace quillory;

namespace {

// Noon UTC, so that hours and days have their boundaries where the cases say.
const QDateTime now(QDate(2027, 1, 2), QTime(12, 0), QTimeZone::utc());

// Keeps the order of the ages, so an index returned by expired also fits the list passed in here;
// keptMinutes depends on that. A negative age gives a time after now. The default size is so small
// that the size bound plays no part in the other tests.
std::vector<HistoryRetention::Version> versionsAged(const QList<qint64>& minutesAgo, qint64 size = 100) {
    std::vector<HistoryRetention::Version> versions;
    for (const qint64 minutes : minutesAgo)
        versions.push_back({now.addSecs(-minutes * 60), size});
    return versions;
}

// Works by position and not by age, so two versions of the same age would still be told apart.
QList<qint64> keptMinutes(const QList<qint64>& minutesAgo, const std::vector<std::size_t>& removed) {
    QList<qint64> kept;
    for (qsizetype index = 0; index < minutesAgo.size(); ++index) {
        if (std::ranges::find(removed, std::size_t(index)) == removed.end())
            kept.append(minutesAgo[index]);
    }
    return kept;
}

} // namespace

class tst_HistoryRetention : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void byAge_data() {
        QTest::addColumn<QList<qint64>>("minutesAgo"); // newest first
        QTest::addColumn<QList<qint64>>("kept");
        QTest::addRow("every version of the last hour")
            << QList<qint64>{0, 1, 2, 30, 59} << QList<qint64>{0, 1, 2, 30, 59};
        // 11:00-11:59 is one hour, 10:00-10:59 the next; the newest of each stays.
        QTest::addRow("the newest of each hour for a day")
            << QList<qint64>{0, 61, 62, 90, 121, 150, 179} << QList<qint64>{0, 61, 121};
        // 119 minutes ago is 10:01 and 121 minutes ago is 09:59. They are two minutes apart but in
        // different hours, so both stay.
        QTest::addRow("an hour's boundary splits two close versions")
            << QList<qint64>{0, 119, 121} << QList<qint64>{0, 119, 121};
        // Jan 1 11:00 and 06:00, Dec 31 23:00 and 11:00, Dec 30 23:00.
        QTest::addRow("the newest of each day for 30 days")
            << QList<qint64>{0, 25 * 60, 30 * 60, 37 * 60, 49 * 60, 61 * 60}
            << QList<qint64>{0, 25 * 60, 37 * 60, 61 * 60};
        QTest::addRow("older than 30 days goes")
            << QList<qint64>{0, 29 * 24 * 60, 31 * 24 * 60, 400 * 24 * 60} << QList<qint64>{0, 29 * 24 * 60};
        // Both are past 30 days, and only the first is spared, for being the newest.
        QTest::addRow("the newest stays however old")
            << QList<qint64>{90 * 24 * 60, 91 * 24 * 60} << QList<qint64>{90 * 24 * 60};
        // 12:30 and 12:20 share an hour, yet neither is thinned out.
        QTest::addRow("a version from the future counts as new")
            << QList<qint64>{-30, -20, 5} << QList<qint64>{-30, -20, 5};
        QTest::addRow("nothing") << QList<qint64>{} << QList<qint64>{};
    }
    void byAge() {
        QFETCH(QList<qint64>, minutesAgo);
        QFETCH(QList<qint64>, kept);
        QCOMPARE(keptMinutes(minutesAgo, HistoryRetention::expired(versionsAged(minutesAgo), now)), kept);
    }

    // All 58 versions lie within the last hour, where age removes none, so only the bound on their
    // number can act.
    void atMostFiftyVersionsOldestFirst() {
        QList<qint64> minutesAgo;
        for (qint64 minute = 0; minute < 58; ++minute)
            minutesAgo.append(minute);
        const QList<qint64> kept =
            keptMinutes(minutesAgo, HistoryRetention::expired(versionsAged(minutesAgo), now));
        QCOMPARE(kept, minutesAgo.mid(0, HistoryRetention::maxVersions));
    }

    void atMostTwentyMegabytesOldestFirst_data() {
        QTest::addColumn<QList<qint64>>("megabytes"); // newest first, a minute apart
        QTest::addColumn<int>("keptCount");
        QTest::addRow("under the bound") << QList<qint64>{5, 5, 5, 4} << 4;
        QTest::addRow("exactly the bound") << QList<qint64>{10, 10} << 2;
        // 8 + 8 makes 16, and the third would make 24. The last would still fit at 17 but goes
        // too.
        QTest::addRow("over it: the older ones go") << QList<qint64>{8, 8, 8, 1} << 2;
        // Once one no longer fits, no older one stays in its place.
        QTest::addRow("a small older one does not jump the queue") << QList<qint64>{15, 6, 1} << 1;
        QTest::addRow("the newest stays even alone over the bound") << QList<qint64>{25, 1} << 1;
    }
    // Besides the count, the loop checks that the removed indices are the unbroken tail in
    // ascending order: for 8, 8, 8, 1 they are 2 and 3.
    void atMostTwentyMegabytesOldestFirst() {
        QFETCH(QList<qint64>, megabytes);
        QFETCH(int, keptCount);
        std::vector<HistoryRetention::Version> versions;
        // The shift by 20 turns megabytes into bytes, 1 becoming 1048576. A minute between
        // versions keeps them all within the last hour, so age does not interfere.
        for (qsizetype index = 0; index < megabytes.size(); ++index)
            versions.push_back({now.addSecs(-60 * index), megabytes[index] << 20});
        const auto removed = HistoryRetention::expired(versions, now);
        QCOMPARE(qsizetype(versions.size() - removed.size()), keptCount);
        for (std::size_t index = 0; index < removed.size(); ++index)
            QCOMPARE(removed[index], std::size_t(keptCount) + index);
    }
};

QTEST_GUILESS_MAIN(tst_HistoryRetention)
#include "tst_HistoryRetention.moc"
