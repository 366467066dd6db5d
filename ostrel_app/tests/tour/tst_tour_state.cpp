/*
 * Checks that the flags for tours already seen are stored under fixed keys and read back by a new
 * provider container. Each container gets its preferences from an ini file in a temporary
 * directory that all tests of the class share. A restart is played by destroying one container and
 * building another on the same file.
 */
#include "ostrel_app/features/settings/shared_preferences.h"
#include "ostrel_app/features/tour/tour_state.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// The remembered tour state: which tours were seen survives a restart; none runs at start.
class TstTourState : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Each call opens a new QSettings on the same file. A value set through one is visible to the
    // next.
    std::shared_ptr<QSettings> prefs() const {
        return std::make_shared<QSettings>(m_dir.filePath("prefs.ini"), QSettings::IniFormat);
    }
    std::unique_ptr<ProviderContainer> container() const {
        return std::make_unique<ProviderContainer>(
            ProviderContainer::Options{{sharedPreferencesProvider.overrideWithValue(prefs())}, {}});
    }

private slots:
    void seenFlagsPersist() {
        {
            // The scope destroys the container, so what the second one knows can only come from
            // the preferences.
            auto c = container();
            QVERIFY(c->read(tourSeenProvider).empty());
            QVERIFY(!c->read(activeTourProvider).has_value());
            c->notifier(tourSeenProvider).markSeen(TourKind::analysis);
            QVERIFY(c->notifier(tourSeenProvider).isSeen(TourKind::analysis));
        }
        QCOMPARE(prefs()->value("tour.analysis.seen").toBool(), true);
        auto restarted = container();
        QCOMPARE(restarted->read(tourSeenProvider), std::set<TourKind>{TourKind::analysis});
        // Marking one tour must not mark another.
        QVERIFY(!restarted->notifier(tourSeenProvider).isSeen(TourKind::rewards));
    }

    void keysAsStored_data() {
        // The enum travels through the table as an int and is cast back in the test.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("key");
        QTest::newRow("questionnaires")
            << int(TourKind::questionnaires) << "tour.questionnaires.seen";
        QTest::newRow("analysis") << int(TourKind::analysis) << "tour.analysis.seen";
        QTest::newRow("rewards") << int(TourKind::rewards) << "tour.rewards.seen";
    }
    void keysAsStored() {
        QFETCH(int, kind);
        QFETCH(QString, key);
        QCOMPARE(tourSeenKey(static_cast<TourKind>(kind)), key);
        // A flag written by an earlier run is read back.
        prefs()->setValue(key, true);
        QVERIFY(container()->notifier(tourSeenProvider).isSeen(static_cast<TourKind>(kind)));
        // The directory outlives a single row, so the flag is removed again.
        prefs()->remove(key);
    }
};

QTEST_GUILESS_MAIN(TstTourState)
#include "tst_tour_state.moc"
