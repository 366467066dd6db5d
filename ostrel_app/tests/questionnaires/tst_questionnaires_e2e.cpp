// Answering questionnaires end to end: the real app's root view against the stand-in service
// with the demo data. The demo wave's three modules hold every question type between them, a
// question hidden by a rule, placeholders resolved from earlier answers and an answer that ends
// its module early. Each case builds on the previous one's stored answers.

#include "ostrel_app/features/questionnaires/survey_providers.h"
#include "testsupport/app_e2e.h"

#include <QDate>
#include <QQuickItem>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Ostrel_UiPlugin)
Q_IMPORT_QML_PLUGIN(Ostrel_AppPlugin)

using namespace ostrel::survey;

class TstQuestionnairesE2e : public QObject {
    Q_OBJECT

    testsupport::AppE2e m_e;

    QVariantMap question() {
        QQuickItem* screen = m_e.shown("module_details.root");
        return screen ? screen->property("question").toMap() : QVariantMap();
    }
    QString questionId() { return question().value("id").toString(); }
    QString navigatorStatus(int index) {
        QQuickItem* screen = m_e.shown("module_details.root");
        const auto entries = screen ? screen->property("navigator").toList() : QVariantList();
        return index < entries.size() ? entries.at(index).toMap().value("status").toString()
                                      : QString();
    }
    // The module card's state as the list was last loaded.
    std::optional<QuestionnaireModuleSummary> module(qint64 id) {
        const auto modules = m_e.container->read(moduleSummariesProvider(1));
        if (modules.hasValue()) {
            for (const auto& m : modules.value()) {
                if (m.id == QString::number(id)) {
                    return m;
                }
            }
        }
        return std::nullopt;
    }
    // A success banner with this text is on screen (an earlier one may still be fading out).
    bool bannerShows(const QString& text) {
        std::function<bool(QQuickItem*)> search = [&](QQuickItem* item) {
            if (item->objectName() == "banner.success" && uitest::isShown(item) &&
                item->property("message").toString() == text) {
                return true;
            }
            const auto children = item->childItems();
            return std::any_of(children.begin(), children.end(), search);
        };
        return search(m_e.topItem());
    }
    void next(const QString& expectedId) {
        m_e.tap("module_details.next_button");
        QTRY_COMPARE_WITH_TIMEOUT(questionId(), expectedId, 10000);
    }
    void openModule(int id) {
        if (m_e.router()->location() != "/questionnaires/1") {
            m_e.router()->go("/questionnaires");
            m_e.tap("questionnaires.access_button.1");
        }
        m_e.tap(QString("questionnaire_modules.access_button.%1").arg(id));
        QVERIFY(m_e.shown("module_details.root"));
    }
    void backOnTheModuleList() {
        QTRY_COMPARE_WITH_TIMEOUT(m_e.router()->location(), QString("/questionnaires/1"), 10000);
        QVERIFY(m_e.shown("questionnaire_modules.root"));
    }

private slots:
    void initTestCase() {
        QVERIFY(m_e.startService());
        m_e.startApp("en", 1280);
        m_e.signIn();
    }

    // Module 101: a choice with free text, a multiple choice, a question its rule hides, a
    // matrix; left half-way and resumed with every stored answer in place, then finished.
    void answerLeaveResumeAndFinish() {
        openModule(101);
        // The demo account answered the first question earlier: the module opens after it.
        QCOMPARE(questionId(), QString("1002"));
        m_e.tap("module_details.previous_button");
        QTRY_COMPARE(questionId(), QString("1001"));
        QCOMPARE(question().value("selectedIndex").toInt(), 0);
        m_e.tap("question.single_choice.option.3");
        m_e.tap("question.single_choice.option.3.text");
        m_e.typeText("Passkeys");
        next("1002");
        m_e.tap("question.multiple_choice.option.0");
        m_e.tap("question.multiple_choice.option.1");
        // 1003 asks why no password manager: hidden, as "Other" was chosen.
        next("1004");
        QCOMPARE(navigatorStatus(2), QString("excluded"));
        QCOMPARE(navigatorStatus(1), QString("answered"));

        m_e.tap("module_details.header.back_button");
        m_e.tap("exit_module.confirm_button");
        backOnTheModuleList();
        QTRY_VERIFY(module(101) && module(101)->answeredQuestions == 2);

        openModule(101);
        QTRY_COMPARE(questionId(), QString("1004")); // where the user left off
        m_e.tap("module_details.previous_button");
        QTRY_COMPARE(questionId(), QString("1002"));
        QCOMPARE(question().value("selectedIndexes").toList(), QVariantList({0, 1}));
        m_e.tap("module_details.previous_button");
        QTRY_COMPARE(questionId(), QString("1001"));
        QCOMPARE(question().value("selectedIndex").toInt(), 3);
        QCOMPARE(question().value("optionValues").toList().at(3).toString(), QString("Passkeys"));

        next("1002");
        next("1004");
        m_e.tap("question.matrix.option.0.0");
        m_e.tap("question.matrix.option.1.1");
        m_e.tap("question.matrix.option.2.0");
        m_e.tap("module_details.finish_survey_button");
        m_e.tap("finish_module.confirm_button");
        QTRY_VERIFY(bannerShows("Module completed"));
        backOnTheModuleList();
        QTRY_VERIFY(module(101) && module(101)->completed);
    }

    // Module 102: typed fields with their filters, a date, a drop-down whose answer names the
    // next question, and a matrix row its rule shows only for Windows.
    void typedFieldsDateAndDropdown() {
        openModule(102);
        QCOMPARE(questionId(), QString("1011"));
        m_e.tap("question.input.field.0");
        m_e.typeText("3x");
        QTRY_COMPARE(question().value("fields").toList().at(0).toMap().value("value").toString(),
                     QString("3"));
        next("1012");

        m_e.tap("question.input.0.trigger");
        const QDate day(QDate::currentDate().year(), QDate::currentDate().month(), 10);
        m_e.tap(QString("question.input.0.day.%1-%2-%3")
                    .arg(day.year())
                    .arg(day.month())
                    .arg(day.day()));
        QTRY_COMPARE(question().value("fields").toList().at(0).toMap().value("value").toString(),
                     day.toString("yyyy-MM-dd"));
        m_e.tap("question.input.field.1");
        m_e.typeText("2");
        m_e.tap("question.input.field.2");
        m_e.typeText("Cloud");
        QTRY_COMPARE(question().value("fields").toList().at(2).toMap().value("value").toString(),
                     QString("Cloud"));
        next("1013");

        m_e.tap("question.dropdown.trigger");
        m_e.tap("question.dropdown.option.1");
        QTRY_COMPARE(question().value("selectedIndex").toInt(), 1);
        next("1014");
        QCOMPARE(question().value("title").toString(), QString("Backups on your Windows computer"));
        for (int row = 0; row < 4; ++row) {
            m_e.tap(QString("question.matrix.option.%1.0").arg(row));
        }
        m_e.tap("module_details.finish_survey_button");
        m_e.tap("finish_module.confirm_button");
        backOnTheModuleList();
        QTRY_VERIFY(module(102) && module(102)->completed);

        // The stored date and numbers read back as typed.
        openModule(102);
        m_e.tap("module_details.previous_button");
        m_e.tap("module_details.previous_button");
        QTRY_COMPARE(questionId(), QString("1012"));
        QCOMPARE(question().value("fields").toList().at(1).toMap().value("value").toString(),
                 QString("2"));
        m_e.tap("module_details.header.back_button");
        m_e.tap("exit_module.confirm_button");
        backOnTheModuleList();
    }

    // Module 103: the first answer ends the module early; the wave is then complete.
    void answerThatEndsTheModule() {
        openModule(103);
        m_e.tap("question.single_choice.option.1");
        m_e.tap("module_details.next_button");
        QQuickItem* text = m_e.shown("terminate_module.modal.description");
        QVERIFY(text);
        QVERIFY2(text->property("text").toString().contains("“No, finish here”"),
                 qPrintable(text->property("text").toString()));
        m_e.tap("terminate_module.confirm_button");
        // The last module of the wave: the service's message wins over "Questionnaire ended".
        QTRY_VERIFY(bannerShows(
            "Questionnaire completed! You have earned 5 € and an entry in its raffles."));
        backOnTheModuleList();
        QTRY_VERIFY(module(103) && module(103)->completed);

        m_e.router()->go("/questionnaires");
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto waves = m_e.container->read(questionnairesProvider(true));
                if (!waves.hasValue()) {
                    return false;
                }
                for (const auto& wave : waves.value().waves) {
                    if (wave.id == "1") {
                        return wave.status() == QuestionnaireStatus::completed;
                    }
                }
                return false;
            }(),
            10000);
    }
};

QTEST_MAIN(TstQuestionnairesE2e)
#include "tst_questionnaires_e2e.moc"
