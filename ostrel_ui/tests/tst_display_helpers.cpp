/*
 * Checks display helpers against fixed tables: language codes, backend messages, status labels,
 * dates, weekday names and plural sentences, with English and Spanish texts. Qt Test runs a slot
 * once per row of the table built by the slot of the same name ending in _data, and QFETCH reads
 * the row's columns by name. Messages, statuses and plurals take no language argument, so their
 * tests first set it on the shared m_translations; dates and weekdays get a QLocale instead. The
 * shared language carries over from row to row, so a test that depends on it has to set its own.
 */
#include "ostrel_core/utils/plural_messages.h"
#include "ostrel_ui/src/translations.h"
#include "ostrel_ui/src/utils/backend_message_i18n.h"
#include "ostrel_ui/src/utils/date_format.h"
#include "ostrel_ui/src/utils/language_code.h"
#include "ostrel_ui/src/utils/localized_status.h"

#include <QTest>
#include <ctime>

using namespace ostrel::ui;

// The display helpers in both languages, with the real compiled catalogues.
class TstDisplayHelpers : public QObject {
    Q_OBJECT

    Translations m_translations{nullptr};

private slots:
    // A code can be canonical without being supported: the old alias iw becomes he and is still
    // refused. An empty code stays empty, and an unknown one such as qqx comes back unchanged
    // rather than being replaced by a default.
    void canonicalLanguageCode_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("canonical");
        QTest::addColumn<bool>("supported");
        QTest::newRow("english") << "en"
                                 << "en" << true;
        QTest::newRow("upper case") << "ES"
                                    << "es" << true;
        QTest::newRow("hebrew alias") << "iw"
                                      << "he" << false;
        QTest::newRow("indonesian alias") << "in"
                                          << "id" << false;
        QTest::newRow("moldavian alias") << "mo"
                                         << "ro" << false;
        QTest::newRow("german") << "de"
                                << "de" << false;
        QTest::newRow("unknown code kept") << "qqx"
                                           << "qqx" << false;
        QTest::newRow("empty") << ""
                               << "" << false;
    }

    void canonicalLanguageCode() {
        QFETCH(QString, code);
        QFETCH(QString, canonical);
        QFETCH(bool, supported);
        // The free function has to be written with its namespace, because this slot has the same
        // name and hides it.
        QCOMPARE(ostrel::ui::canonicalLanguageCode(code), canonical);
        // The code goes in as received, not in canonical form, so isSupportedLanguage has to cope
        // with capitals itself: ES must give true.
        QCOMPARE(isSupportedLanguage(code), supported);
    }

    void unsupportedLanguageIsRefused() {
        // English is set first so that the refused call has a known language to leave in place;
        // otherwise the result would depend on what ran before.
        m_translations.setLanguage("en");
        m_translations.setLanguage("de");
        QCOMPARE(m_translations.language(), QString("en"));
    }

    // Matching ignores capitals and outer spaces but needs the whole sentence: "an e-mail" in
    // place of "an email" is enough to miss. A message without a match comes back exactly as
    // received, so " Server down " keeps its space on both sides.
    void backendMessage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("en known") << "en"
                                  << "email must be an email"
                                  << "Enter a valid email";
        QTest::newRow("en capitals and spaces") << "en"
                                                << "  Email Must Be An Email "
                                                << "Enter a valid email";
        QTest::newRow("es empty email") << "es"
                                        << "email should not be empty"
                                        << "Introduce tu email";
        QTest::newRow("es password") << "es"
                                     << "password should not be empty"
                                     << "Introduce tu contraseña";
        QTest::newRow("one word differs kept as received") << "es"
                                                           << "email must be an e-mail"
                                                           << "email must be an e-mail";
        QTest::newRow("unknown kept untrimmed") << "en"
                                                << " Server down "
                                                << " Server down ";
    }

    void backendMessage() {
        QFETCH(QString, language);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        m_translations.setLanguage(language);
        QCOMPARE(translateBackendMessage(message), shown);
    }

    // An enum name before the dot does not count: ScanStatus.validating reads like validating, and
    // ScanStatus. has nothing after the dot, which gives an empty label. A status without a
    // translation gets a capital first letter, in Spanish too: queued becomes Queued.
    void statusLabel_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::newRow("en scanning") << "en"
                                     << "scanning"
                                     << "In progress";
        QTest::newRow("es scanning") << "es"
                                     << "scanning"
                                     << "En proceso";
        QTest::newRow("full enum name") << "es"
                                        << "ScanStatus.validating"
                                        << "Validándose";
        QTest::newRow("es initializing") << "es"
                                         << "initializing"
                                         << "Preparando reglas…";
        QTest::newRow("en unavailable") << "en"
                                        << "unavailable"
                                        << "Unavailable";
        QTest::newRow("unknown capitalised") << "es"
                                             << "queued"
                                             << "Queued";
        QTest::newRow("empty") << "en"
                               << ""
                               << "";
        QTest::newRow("trailing dot is empty") << "en"
                                               << "ScanStatus."
                                               << "";
    }

    void statusLabel() {
        QFETCH(QString, language);
        QFETCH(QString, status);
        QFETCH(QString, label);
        m_translations.setLanguage(language);
        QCOMPARE(localizedStatusLabel(status), label);
    }

    // The rows show one instant, 13:03:07 UTC on 5 March 2025, in different zones. Madrid is one
    // hour ahead on that day, so 14:03:07; St. John's is three and a half hours behind, so
    // 09:33:07, and its offset keeps the minutes as GMT-03:30.
    void formatDateTime_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en madrid") << QByteArray("Europe/Madrid") << "en"
                                   << "05 March 2025 14:03:07 GMT+01:00";
        QTest::newRow("es madrid") << QByteArray("Europe/Madrid") << "es"
                                   << "05 marzo 2025 14:03:07 GMT+01:00";
        QTest::newRow("negative half hour") << QByteArray("America/St_Johns") << "en"
                                            << "05 March 2025 09:33:07 GMT-03:30";
        QTest::newRow("utc") << QByteArray("UTC") << "en"
                             << "05 March 2025 13:03:07 GMT+00:00";
    }

    void formatDateTime() {
        QFETCH(QByteArray, zone);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        const QByteArray saved = qgetenv("TZ");
        qputenv("TZ", zone);
        // tzset makes the C library read TZ again; changing the variable by itself need not affect
        // conversions to local time.
        tzset();
        const QDateTime utc(QDate(2025, 3, 5), QTime(13, 3, 7), Qt::UTC);
        const QString shown = ostrel::ui::formatDateTime(utc, QLocale(language));
        // TZ belongs to the whole process, and a failing QCOMPARE returns from the slot at once.
        // Done after the comparison, this would be skipped on a failure and the row's zone would
        // stay set for later tests.
        qputenv("TZ", saved);
        tzset();
        QCOMPARE(shown, expected);
    }

    // Days count from 1 for Monday to 7 for Sunday. The neighbours of that range, 0 and 8, must
    // give an empty label rather than wrap round to a real day.
    void weekday_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("weekday");
        QTest::addColumn<QString>("label");
        QTest::newRow("en monday") << "en" << 1 << "Monday";
        QTest::newRow("en sunday") << "en" << 7 << "Sunday";
        QTest::newRow("es monday") << "es" << 1 << "lunes";
        QTest::newRow("es sunday") << "es" << 7 << "domingo";
        QTest::newRow("out of range") << "es" << 8 << "";
        QTest::newRow("zero") << "en" << 0 << "";
    }

    void weekday() {
        QFETCH(QString, language);
        QFETCH(int, weekday);
        QFETCH(QString, label);
        QCOMPARE(weekdayLabel(weekday, QLocale(language)), label);
    }

    // The two counts choose their forms separately: in Spanish 2 and 1 give "programados" but
    // "cancelado". Zero takes the plural in both languages, as in "0 recurring analyses" and "0
    // cancelados".
    void plurals_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("scheduled");
        QTest::addColumn<int>("cancelled");
        QTest::addColumn<QString>("text");
        QTest::newRow("en one") << "en" << 1 << 1 << "1 recurring analysis scheduled · 1 cancelled";
        QTest::newRow("en other") << "en" << 2 << 3
                                  << "2 recurring analyses scheduled · 3 cancelled";
        QTest::newRow("en zero is other")
            << "en" << 0 << 0 << "0 recurring analyses scheduled · 0 cancelled";
        QTest::newRow("es two and one")
            << "es" << 2 << 1 << "2 análisis periódicos programados · 1 cancelado";
        QTest::newRow("es one and zero")
            << "es" << 1 << 0 << "1 análisis periódico programado · 0 cancelados";
    }

    void plurals() {
        QFETCH(QString, language);
        QFETCH(int, scheduled);
        QFETCH(int, cancelled);
        QFETCH(QString, text);
        m_translations.setLanguage(language);
        QCOMPARE(scheduleFeedbackScheduledAndCancelled(scheduled, cancelled), text);
    }
};

// No window or font is needed here, so a core application without a GUI platform is enough.
QTEST_GUILESS_MAIN(TstDisplayHelpers)
#include "tst_display_helpers.moc"
