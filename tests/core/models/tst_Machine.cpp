/*
 * Checks that machines compare and hash by name, localized name and state. The data rows name the
 * field to change, and the test builds a baseline and a second machine that differs in that field
 * alone.
 */
#include "core/models/Machine.h"

#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillory;

class tst_Machine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void equalityAndHash_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("equal");
        QTest::addRow("identical") << QString() << true;
        QTest::addRow("name") << u"name"_s << false;
        // Names are case-sensitive: "studio" and "Studio" are different machines.
        QTest::addRow("name in another case") << u"name case"_s << false;
        QTest::addRow("localized name") << u"localized name"_s << false;
        QTest::addRow("state") << u"state"_s << false;
    }
    void equalityAndHash() {
        QFETCH(QString, field);
        QFETCH(bool, equal);
        // The name and the localized name differ in case here, so a comparison that mixed up the
        // two would not pass unnoticed.
        const Machine baseline(u"studio"_s, u"Studio"_s, Machine::State::idle);
        const Machine other(field == u"name"_s        ? u"laptop"_s
                            : field == u"name case"_s ? u"Studio"_s
                                                      : u"studio"_s,
                            field == u"localized name"_s ? u"Studio Mac"_s : u"Studio"_s,
                            field == u"state"_s ? Machine::State::turnedOff : Machine::State::idle);
        QCOMPARE(baseline == other, equal);
        QCOMPARE(other == baseline, equal);
        // Unequal values hash apart too, so a field the hash leaves out is noticed.
        QCOMPARE(qHash(baseline, 7) == qHash(other, 7), equal);
        // One member is left when the two are equal, two otherwise.
        QCOMPARE(QSet<Machine>({baseline, other}).size(), equal ? 1 : 2);
    }
};

QTEST_APPLESS_MAIN(tst_Machine)
#include "tst_Machine.moc"
