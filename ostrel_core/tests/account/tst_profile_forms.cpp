/*
 * Table-driven checks of the account form rules: when a name can be saved, when a password can be
 * changed, when an account can be deleted, and how error messages and release dates are shown. Qt
 * Test runs each slot once per row of the function with the same name plus "_data", and QFETCH
 * reads the columns by name, so column names and variable names must agree. The local name()
 * helper turns optional field errors into strings that the tables can list.
 */
#include "ostrel_core/account/profile_forms.h"

#include <QTest>

using namespace ostrel::account;

namespace {
// "required", "too_short", "mismatch" or "" per field, for compact tables.
QString name(const std::optional<FieldError>& error) {
    // No error gives a null string, which QString's comparison treats as equal to the "" in the
    // tables.
    if (!error) {
        return {};
    }
    switch (*error) {
    case FieldError::required:
        return QStringLiteral("required");
    case FieldError::tooShort:
        return QStringLiteral("too_short");
    case FieldError::mismatch:
        return QStringLiteral("mismatch");
    }
    return {};
}
} // namespace

class TstProfileForms : public QObject {
    Q_OBJECT

private slots:
    void canSaveName_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("enabled");

        QTest::newRow("new name") << "Ana María"
                                  << "Ana" << true;
        // Only the typed side has spaces here and only the stored side in "current had spaces";
        // together the rows require both to be trimmed before they are compared.
        QTest::newRow("same name with spaces") << "  Ana "
                                               << "Ana" << false;
        QTest::newRow("blank") << "   "
                               << "Ana" << false;
        QTest::newRow("current had spaces") << "Ana"
                                            << " Ana " << false;
        QTest::newRow("no current name") << "Ana"
                                         << "" << true;
    }
    void canSaveName() {
        QFETCH(QString, typed);
        QFETCH(QString, current);
        QFETCH(bool, enabled);
        // The qualification is needed: inside the class the plain name would find this slot, which
        // hides the function under test.
        QCOMPARE(ostrel::account::canSaveName(typed, current), enabled);
    }

    void passwordChange_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<bool>("enabled");
        // Holds the three expected field errors in the order in which passwordChange() assembles
        // them; changing one order means changing the other.
        QTest::addColumn<QStringList>("errors"); // current, next, repeat
        QTest::addColumn<bool>("match");

        QTest::newRow("all empty")
            << ""
            << ""
            << "" << false << QStringList{"required", "required", "required"} << false;
        QTest::newRow("ready") << "old-pass"
                               << "Abcdefg1"
                               << "Abcdefg1" << true << QStringList{"", "", ""} << true;
        // The short password is reported once, at the new password; the repeated field has no
        // error of its own although it is just as short.
        QTest::newRow("seven characters")
            << "old"
            << "Abcdef1"
            << "Abcdef1" << false << QStringList{"", "too_short", ""} << true;
        // Policy rules beyond the length are shown by the strength bar, not required here.
        QTest::newRow("weak but long") << "old"
                                       << "aaaaaaaa"
                                       << "aaaaaaaa" << true << QStringList{"", "", ""} << true;
        // Differing passwords block the change without any field error, so the enabled state
        // cannot be derived from the errors alone. The match column is true here as well: across
        // these rows it is false only where the repeated password is empty.
        QTest::newRow("repeat differs") << "old"
                                        << "Abcdefg1"
                                        << "Abcdefg2" << false << QStringList{"", "", ""} << true;
        QTest::newRow("repeat empty") << "old"
                                      << "Abcdefg1"
                                      << "" << false << QStringList{"", "", "required"} << false;
        QTest::newRow("current empty")
            << ""
            << "Abcdefg1"
            << "Abcdefg1" << false << QStringList{"required", "", ""} << true;
        // Eight characters as the user sees them, one of them outside the BMP.
        QTest::newRow("astral character counts once")
            << "old" << QString::fromUtf8("Abcdef1\xF0\x9F\x94\x92")
            << QString::fromUtf8("Abcdef1\xF0\x9F\x94\x92") << true << QStringList{"", "", ""}
            << true;
        // Six ASCII characters plus one surrogate pair are 7 characters but 8 UTF-16 units. A
        // check based on QString::size() would accept this password, so this row is the one that
        // catches it; the row above has 9 units and would pass either way.
        QTest::newRow("seven with an astral character")
            << "old" << QString::fromUtf8("Abcde1\xF0\x9F\x94\x92")
            << QString::fromUtf8("Abcde1\xF0\x9F\x94\x92") << false
            << QStringList{"", "too_short", ""} << true;
    }
    void passwordChange() {
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(QString, repeat);
        QFETCH(bool, enabled);
        QFETCH(QStringList, errors);
        QFETCH(bool, match);
        const PasswordChangeFields fields{current, next, repeat};
        QCOMPARE(canChangePassword(fields), enabled);
        const PasswordChangeErrors found = validatePasswordChange(fields);
        // The extra parentheses keep the commas inside the braces from being read as separate
        // arguments of the QCOMPARE macro.
        QCOMPARE((QStringList{name(found.current), name(found.next), name(found.repeat)}), errors);
        QCOMPARE(showsPasswordMatch(fields), match);
    }

    void deleteConfirmation_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("error");

        QTest::newRow("exact") << "ana.demo@ostrel.test" << true << "";
        // Accepted because surrounding spaces and letter case do not count in the comparison.
        QTest::newRow("capitals and spaces") << "  ANA.Demo@Ostrel.TEST " << true << "";
        QTest::newRow("empty") << "" << false << "required";
        // Spaces alone count as nothing typed, hence "required" and not "mismatch".
        QTest::newRow("spaces only") << "   " << false << "required";
        QTest::newRow("another address") << "ana@ostrel.test" << false << "mismatch";
    }
    void deleteConfirmation() {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        QFETCH(QString, error);
        // The leading space is deliberate input: the "exact" row passes only if the account's
        // address is trimmed as well as the typed one.
        const QString account = QStringLiteral(" ana.demo@ostrel.test");
        QCOMPARE(canDeleteWith(typed, account), enabled);
        QCOMPARE(name(validateDeleteEmail(typed, account)), error);
    }

    void dialogErrorText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");

        QTest::newRow("prefixed") << "Exception: Current password is incorrect"
                                  << "Current password is incorrect";
        QTest::newRow("plain") << "Wrong password"
                               << "Wrong password";
        // The prefix is removed only at the very start of the message; further in, it is ordinary
        // text.
        QTest::newRow("prefix inside") << "Error. Exception: x"
                                       << "Error. Exception: x";
        // One prefix is taken off and the second stays, so an implementation that strips in a loop
        // or replaces all occurrences fails here.
        QTest::newRow("only once") << "Exception: Exception: x"
                                   << "Exception: x";
    }
    void dialogErrorText() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ostrel::account::dialogErrorText(message), shown);
    }

    void releaseDate_data() {
        QTest::addColumn<QString>("constant");
        QTest::addColumn<QString>("shown");

        QTest::newRow("this release") << "2026-10-06"
                                      << "06/10/2026";
        // A day above 12 shows that the day comes first; "06/10/2026" alone could be read either
        // way.
        QTest::newRow("two-digit day and month") << "2027-01-31"
                                                 << "31/01/2027";
        QTest::newRow("not a date") << "soon"
                                    << "soon";
        // Has the right shape but names no real day, so the text must come back unchanged instead
        // of being rearranged to 30/02/2026.
        QTest::newRow("impossible date") << "2026-02-30"
                                         << "2026-02-30";
        QTest::newRow("empty") << ""
                               << "";
    }
    void releaseDate() {
        QFETCH(QString, constant);
        QFETCH(QString, shown);
        QCOMPARE(formatReleaseDate(constant), shown);
    }
};

QTEST_GUILESS_MAIN(TstProfileForms)
#include "tst_profile_forms.moc"
