/*
 * Runs one table of passwords through the four static calls of PasswordPolicy. A row holds the
 * password, the letters of the rules it meets and the strength; the expected score and validity
 * are worked out from those letters, so the four results are checked against each other too.
 */
#include "ostrel_core/security/password_policy.h"

#include <QTest>

using namespace ostrel;

// Lets the enum be held in a QVariant, which is how table columns carry their values to QFETCH.
Q_DECLARE_METATYPE(ostrel::PasswordStrength)

namespace {
// "L" length, "U" upper case, "N" number, "S" special: the satisfied rules in checklist order.
QString ruleLetters(const QList<PasswordRule>& rules) {
    QString letters;
    for (PasswordRule rule : rules) {
        // The enum's numeric value is the index into the string, so reordering PasswordRule
        // changes the letters.
        letters += QStringLiteral("LUNS").at(static_cast<int>(rule));
    }
    return letters;
}
} // namespace

class TstPasswordPolicy : public QObject {
    Q_OBJECT

private slots:
    // In these rows strength follows the number of rules met: none or one is veryWeak, two weak,
    // three medium, four strong.
    void rules_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("satisfied");
        QTest::addColumn<PasswordStrength>("strength");

        QTest::newRow("empty") << ""
                               << "" << PasswordStrength::veryWeak;
        QTest::newRow("eight lower-case letters") << "abcdefgh"
                                                  << "L" << PasswordStrength::veryWeak;
        QTest::newRow("length and digit") << "abcdefg1"
                                          << "LN" << PasswordStrength::weak;
        QTest::newRow("punctuation replaced by a letter") << "Abcdef1x"
                                                          << "LUN" << PasswordStrength::medium;
        QTest::newRow("eight with upper, digit, punctuation") << "Abcdef1!"
                                                              << "LUNS" << PasswordStrength::strong;
        QTest::newRow("seven characters") << "Abcde1!"
                                          << "UNS" << PasswordStrength::medium;
        QTest::newRow("n with tilde is special") << "Abcdefñ1"
                                                 << "LUNS" << PasswordStrength::strong;
        QTest::newRow("accented capital is not A-Z") << "Ábcdefg1"
                                                     << "LNS" << PasswordStrength::medium;
        // The trailing space is both the eighth character and the special one, so trimming the
        // password would lose L and S together.
        QTest::newRow("a space is special") << "Abcdef1 "
                                            << "LUNS" << PasswordStrength::strong;
        QTest::newRow("non-ASCII digit is special, not a number")
            << "Abcdefg\u0663"
            << "LUS" << PasswordStrength::medium;
        // Three emoji are six UTF-16 units but three characters: seven in all.
        QTest::newRow("length counts characters, not UTF-16 units")
            << "Ab1\U0001F600\U0001F600\U0001F600x"
            << "UNS" << PasswordStrength::medium;
        QTest::newRow("only upper case and digits") << "ABCDEFG1"
                                                    << "LUN" << PasswordStrength::medium;
    }
    void rules() {
        QFETCH(QString, password);
        QFETCH(QString, satisfied);
        QFETCH(PasswordStrength, strength);

        QCOMPARE(ruleLetters(PasswordPolicy::satisfiedRules(password)), satisfied);
        // One letter per satisfied rule, so "LN" expects a score of 2.
        QCOMPARE(PasswordPolicy::score(password), satisfied.size());
        QCOMPARE(PasswordPolicy::strength(password), strength);
        // Three rules are not enough, whatever the strength says.
        QCOMPARE(PasswordPolicy::isValid(password), satisfied == QLatin1String("LUNS"));
    }
};

QTEST_APPLESS_MAIN(TstPasswordPolicy)
#include "tst_password_policy.moc"
