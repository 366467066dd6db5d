/*
 * Tests question dates, the choice of an input question's visible fields, and the filters that
 * remove unwanted characters from typed text. Each `_data` slot fills a table, and Qt Test runs
 * the slot of the same name once per row, with QFETCH reading the columns by name. Edits are
 * compared as whole TextEditValue objects, so text, selection and composing range must all match.
 * The filters are tried at three levels: one formatter, a set that remembers a message per field,
 * and the plain formatter list for option texts.
 */
#include "ostrel_core/survey/question_input.h"

#include <QTest>

using namespace ostrel::survey;

// Lets QVariant carry the type, so that it can be a table column; the macro has to stand at global
// scope, outside the namespaces below.
Q_DECLARE_METATYPE(TextEditValue)

namespace {
// Base and extent are equal, so nothing is selected, and the composing range is -1 to -1, which is
// also what the filters must return after removing something.
TextEditValue caretAt(const QString& text, int caret) {
    return TextEditValue{text, caret, caret, -1, -1};
}
} // namespace

namespace QTest {
// QCOMPARE prints this text when two values differ. Qt Test releases the result with delete[],
// hence the copy by qstrdup; a pointer into the temporary byte array would dangle. The
// specialisation has to come before the first comparison that uses it.
template <> char* toString(const TextEditValue& value) {
    return qstrdup(QStringLiteral("\"%1\" [%2,%3] composing [%4,%5]")
                       .arg(value.text)
                       .arg(value.selectionBase)
                       .arg(value.selectionExtent)
                       .arg(value.composingStart)
                       .arg(value.composingEnd)
                       .toUtf8());
}
} // namespace QTest

class TstQuestionInput : public QObject {
    Q_OBJECT

private slots:
    void parseDate_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("expected"); // invalid: none
        QTest::newRow("plain") << "2024-03-09" << QDate(2024, 3, 9);
        // The calendar date is taken as written: 23:30 UTC is already 10 March in zones further
        // east, yet the 9th is expected, so no conversion to local time may happen.
        QTest::newRow("timestamp") << "2024-03-09T23:30:00.000Z" << QDate(2024, 3, 9);
        QTest::newRow("padded") << "  2024-03-09  " << QDate(2024, 3, 9);
        QTest::newRow("leap day") << "2024-02-29" << QDate(2024, 2, 29);
        QTest::newRow("no leap day") << "2023-02-29" << QDate();
        QTest::newRow("30 February") << "2024-02-30" << QDate();
        QTest::newRow("month 13") << "2024-13-01" << QDate();
        QTest::newRow("day 0") << "2024-01-00" << QDate();
        QTest::newRow("day first") << "09/03/2024" << QDate();
        QTest::newRow("short month") << "2024-3-09" << QDate();
        // QChar::isDigit accepts these digits too, so the parser has to test for 0-9 itself.
        QTest::newRow("other digits") << QString::fromUtf8("٢٠٢٤-03-09") << QDate();
        QTest::newRow("empty") << "" << QDate();
    }

    void parseDate() {
        QFETCH(QString, text);
        QFETCH(QDate, expected);
        const auto date = parseQuestionDate(text);
        // Presence is compared first; QCOMPARE leaves the slot on a mismatch, so the value is only
        // read when both sides agree that there is a date.
        QCOMPARE(date.has_value(), expected.isValid());
        if (date) {
            QCOMPARE(*date, expected);
        }
    }

    void dateRoundTrip_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("text");
        QTest::newRow("padded month and day") << QDate(2024, 3, 9) << "2024-03-09";
        QTest::newRow("year end") << QDate(1999, 12, 31) << "1999-12-31";
        // Years below 1000 must be padded to four digits, or the text could not be parsed back.
        QTest::newRow("early year") << QDate(987, 1, 2) << "0987-01-02";
    }

    void dateRoundTrip() {
        QFETCH(QDate, date);
        QFETCH(QString, text);
        QCOMPARE(formatQuestionDate(date), text);
        // Compares the optional itself with the date, so a failed parse is reported as a mismatch
        // and nothing empty is dereferenced.
        QCOMPARE(parseQuestionDate(text), date);
    }

    void inputFieldsSkipHiddenOptions() {
        ModuleQuestion question;
        question.type = ModuleQuestionType::input;
        // The initialisers are positional: the second value comes back as `required` and the
        // fourth hides the option, so a new member in the middle would shift them.
        question.options = {
            {"Accounts", true, QuestionInputKind::numeric, false, "Only numbers are allowed.", true,
             false},
            {"Hidden", false, QuestionInputKind::text, true, std::nullopt, true, false},
            {"Since", false, QuestionInputKind::date, false, std::nullopt, true, false},
        };
        const auto fields = questionInputFields(question);
        QCOMPARE(fields.size(), 2);
        QCOMPARE(fields.at(0).label, "Accounts");
        QCOMPARE(fields.at(0).semanticsId, "question.input.field.0");
        QVERIFY(fields.at(0).required);
        QCOMPARE(fields.at(0).inputError, QString("Only numbers are allowed."));
        QCOMPARE(fields.at(1).kind, QuestionInputKind::date);
        QCOMPARE(fields.at(1).semanticsId, "question.input.field.2"); // the option's position
    }

    // Filters of an input question's field: what survives and whether the error shows.
    void fieldFilter_data() {
        QTest::addColumn<QuestionInputKind>("kind");
        QTest::addColumn<TextEditValue>("proposed");
        QTest::addColumn<TextEditValue>("accepted");
        QTest::addColumn<bool>("rejected");

        using K = QuestionInputKind;
        QTest::newRow("letter after two digits")
            << K::numeric << caretAt("12a", 3) << caretAt("12", 2) << true;
        QTest::newRow("digits pass unchanged, composing kept")
            << K::numeric << TextEditValue{"123", 1, 3, 0, 3} << TextEditValue{"123", 1, 3, 0, 3}
            << false;
        // Two dashes go, so the caret moves from 10 to 8, the new length, and the composing range
        // is dropped.
        QTest::newRow("pasted date with dashes")
            << K::date << TextEditValue{"2024-03-09", 10, 10, 2, 6} << caretAt("20240309", 8)
            << true;
        // The caret is not moved back for characters removed before it, only capped at the new
        // length: 1 stays 1 here, while 3 became 2 in the first row.
        QTest::newRow("caret inside stays where proposed")
            << K::numeric << caretAt("a12", 1) << caretAt("12", 1) << true;
        QTest::newRow("letters into text")
            << K::text << caretAt("abc", 3) << caretAt("abc", 3) << false;
        QTest::newRow("letter and digit into text")
            << K::text << caretAt("ab1", 3) << caretAt("ab", 2) << true;
        QTest::newRow("other scripts' digits are not 0-9")
            << K::text << caretAt(QString::fromUtf8("a٣"), 2) << caretAt(QString::fromUtf8("a٣"), 2)
            << false;
        QTest::newRow("empty") << K::numeric << caretAt("", 0) << caretAt("", 0) << false;
    }

    void fieldFilter() {
        QFETCH(QuestionInputKind, kind);
        QFETCH(TextEditValue, proposed);
        // Empty until the callback runs, which separates "not called" from "called with false";
        // accepted edits must be reported too, since that is how an older message gets cleared.
        std::optional<bool> reported;
        const QuestionInputFormatter filter(kind, [&](bool rejected) { reported = rejected; });
        QCOMPARE(filter.kind(), kind);
        QTEST(filter.format(caretAt("", 0), proposed), "accepted");
        QVERIFY(reported.has_value());
        QTEST(*reported, "rejected");
    }

    // Messages belong to one field each and follow its last edit; a field's kind can change.
    void fieldMessages() {
        const QuestionInputField count{"Accounts", QuestionInputKind::numeric, true,
                                       QString("Only numbers are allowed."),
                                       "question.input.field.0"};
        const QuestionInputField name{"Provider", QuestionInputKind::text, false,
                                      QString("Only text is allowed; numbers are not accepted."),
                                      "question.input.field.1"};
        QuestionInputFieldFilters filters;
        QCOMPARE(filters.format(0, count, caretAt("12", 2), caretAt("12a", 3)), caretAt("12", 2));
        QCOMPARE(filters.errorFor(0), QString("Only numbers are allowed."));
        QCOMPARE(filters.format(1, name, caretAt("", 0), caretAt("ab", 2)), caretAt("ab", 2));
        QCOMPARE(filters.errorFor(1), std::nullopt);
        // The accepted edit of field 1 must leave the message of field 0 standing.
        QCOMPARE(filters.errorFor(0), QString("Only numbers are allowed."));

        QCOMPARE(filters.format(0, count, caretAt("12", 2), caretAt("123", 3)), caretAt("123", 3));
        QCOMPARE(filters.errorFor(0), std::nullopt);

        QuestionInputField renamed = count;
        renamed.kind = QuestionInputKind::text;
        renamed.inputError = QString("Only text is allowed; numbers are not accepted.");
        // Same index, new kind: a numeric filter kept from the earlier calls would have returned
        // "1" instead of "a".
        QCOMPARE(filters.format(0, renamed, caretAt("", 0), caretAt("a1", 2)), caretAt("a", 1));
        QCOMPARE(filters.errorFor(0), renamed.inputError);
        // Index 7 was never edited, so asking for its message gives none.
        QCOMPARE(filters.errorFor(7), std::nullopt);
    }

    void optionTextFilters_data() {
        QTest::addColumn<QuestionInputKind>("kind");
        QTest::addColumn<TextEditValue>("proposed");
        QTest::addColumn<TextEditValue>("accepted");
        using K = QuestionInputKind;
        QTest::newRow("text is free") << K::text << caretAt("a1 b", 4) << caretAt("a1 b", 4);
        // Here each offset becomes the number of digits before it: offset 1 follows "1" and stays
        // 1, offset 3 follows "1a2" and becomes 2. The field filter above only caps.
        QTest::newRow("numeric keeps digits, caret follows the text")
            << K::numeric << TextEditValue{"1a2b", 1, 3, -1, -1}
            << TextEditValue{"12", 1, 2, -1, -1};
        QTest::newRow("date keeps digits") << K::date << caretAt("09/03", 5) << caretAt("0903", 4);
    }

    void optionTextFilters() {
        QFETCH(QuestionInputKind, kind);
        QFETCH(TextEditValue, proposed);
        const auto formatters = questionInputFormatters(kind);
        // Text gets an empty list, unlike the text field of an input question, which drops digits;
        // applyFormatters must then return the proposed edit unchanged.
        QCOMPARE(formatters.empty(), kind == QuestionInputKind::text);
        QTEST(applyFormatters(formatters, caretAt("", 0), proposed), "accepted");
    }
};

QTEST_GUILESS_MAIN(TstQuestionInput)
#include "tst_question_input.moc"
