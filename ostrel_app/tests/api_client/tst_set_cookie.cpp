/*
 * Table-driven checks of the helpers that join Set-Cookie headers, read one cookie's value and
 * expiry out of the joined text, and turn request paths into route templates. The comma-joined
 * form produced by the first helper is also what the value and expiry rows feed in. Qt Test runs
 * each slot once per row of the slot with the same name plus "_data", so the QFETCH names and
 * types must match the columns. "No result" is written inside the tables, as a null QString or as
 * -1 seconds.
 */
#include "ostrel_app/core/api_client.h"
#include "ostrel_app/core/set_cookie.h"

#include <QTest>

using namespace ostrel;

class TstSetCookie : public QObject {
    Q_OBJECT

private slots:
    void joinsEverySetCookieHeader() {
        // QMap compares keys case-sensitively, so both spellings fit in one map, and it iterates
        // in key order: "Set-Cookie" sorts before "set-cookie", which fixes the joined order as
        // a=1, then b=2.
        const QMap<QString, QString> headers{{"Set-Cookie", "a=1"},
                                             {"content-type", "application/json"},
                                             {"set-cookie", "b=2; Path=/"}};
        QCOMPARE(setCookieHeader(headers), "a=1,b=2; Path=/");
        // A null and an empty QString compare equal, so this accepts either one when no cookie
        // header exists.
        QCOMPARE(setCookieHeader({{"content-type", "x"}}), QString());
    }

    void cookieValue_data() {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // null: none

        QTest::newRow("only cookie") << "scope_token=abc; Path=/"
                                     << "scope_token"
                                     << "abc";
        QTest::newRow("second cookie after a comma") << "a=1; Path=/,scope_token=tok; Max-Age=60"
                                                     << "scope_token"
                                                     << "tok";
        QTest::newRow("after a semicolon") << "x=1; scope_token= tok "
                                           << "scope_token"
                                           << "tok";
        // The wanted name is a suffix of the cookie's name here, so a plain substring search would
        // wrongly give "abc".
        QTest::newRow("name must match whole") << "my_scope_token=abc"
                                               << "scope_token" << QString();
        QTest::newRow("missing") << "a=1"
                                 << "scope_token" << QString();
        // A cookie with nothing after its "=" counts as absent, the same as a missing one.
        QTest::newRow("empty value") << "scope_token=; Path=/"
                                     << "scope_token" << QString();
        // Read as a pattern, "a+b" would match "ab" or "aab" but not the literal text "a+b", so an
        // unescaped name would find nothing here.
        QTest::newRow("regex characters in the name are literal") << "a.b=1, a+b=2"
                                                                  << "a+b"
                                                                  << "2";
    }
    void cookieValue() {
        QFETCH(QString, header);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // The slot has the same name and hides the free function inside this class, so the
        // namespace is needed.
        const auto value = ostrel::cookieValue(header, name);
        QCOMPARE(value.has_value(), !expected.isNull());
        if (value) {
            QCOMPARE(*value, expected);
        }
    }

    void cookieExpiry_data() {
        QTest::addColumn<QString>("header");
        QTest::addColumn<qint64>("seconds"); // -1: none

        QTest::newRow("max-age") << "scope_token=t; Max-Age=3600; Path=/" << qint64(3600);
        // The comma before "other" ends the first cookie, so the 60 seconds belong to "other" and
        // scope_token has no expiry.
        QTest::newRow("max-age of another cookie is not taken")
            << "scope_token=t; Path=/,other=1; Max-Age=60" << qint64(-1);
        // The comma after "Wed" is part of the date, not the start of a new cookie; stopping there
        // would lose Max-Age=90.
        QTest::newRow("own max-age after an expires date with a comma")
            << "scope_token=t; Expires=Wed, 21 Oct 2026 07:28:00 GMT; Max-Age=90" << qint64(90);
        QTest::newRow("cookie further along")
            << "a=1; Max-Age=5,scope_token=t; Max-Age=7" << qint64(7);
        QTest::newRow("no max-age") << "scope_token=t; Path=/" << qint64(-1);
        QTest::newRow("no cookie") << "a=1; Max-Age=5" << qint64(-1);
        // Twenty nines exceed the qint64 maximum of about 9.2e18; the result must be none, not a
        // wrapped or clamped time.
        QTest::newRow("digits too large")
            << "scope_token=t; Max-Age=99999999999999999999" << qint64(-1);
    }
    void cookieExpiry() {
        QFETCH(QString, header);
        QFETCH(qint64, seconds);
        // A fixed time is passed in, so the expiry compares exactly: 3600 seconds after 03:04:05
        // is 04:04:05.
        const QDateTime now(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
        const auto expiry = ostrel::cookieExpiry(header, "scope_token", now);
        QCOMPARE(expiry.has_value(), seconds >= 0);
        if (expiry) {
            QCOMPARE(*expiry, now.addSecs(seconds));
        }
    }

    void routeTemplate_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");

        // Only whole segments are replaced: "v1" contains a digit but stays.
        QTest::newRow("numbers") << "/api/v1/survey/waves/12/module/5"
                                 << "/api/v1/survey/waves/:id/module/:id";
        QTest::newRow("uuid") << "/x/123e4567-e89b-12d3-a456-426614174000"
                              << "/x/:id";
        QTest::newRow("16 hex digits") << "/x/0123456789abcDEF"
                                       << "/x/:id";
        QTest::newRow("15 hex digits stay") << "/x/0123456789abcde"
                                            << "/x/0123456789abcde";
        // "k" is not a hex digit, so length alone decides here: 25 characters are replaced, 24 are
        // kept.
        QTest::newRow("25 characters") << QStringLiteral("/x/") + QString(25, 'k') << "/x/:id";
        QTest::newRow("24 characters stay")
            << QStringLiteral("/x/") + QString(24, 'k') << QStringLiteral("/x/") + QString(24, 'k');
        // At 24 characters the length rule does not apply yet, but a segment made only of digits
        // is replaced anyway.
        QTest::newRow("24 digits") << QStringLiteral("/x/") + QString(24, '7') << "/x/:id";
        QTest::newRow("empty segments kept") << "/a//b/"
                                             << "/a//b/";
    }
    void routeTemplate() {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(ostrel::routeTemplate(path), expected);
    }
};

QTEST_GUILESS_MAIN(TstSetCookie)
#include "tst_set_cookie.moc"
