// The answering page's view model against a canned service: moving between questions stores
// answers once, failures keep the answer for the next save, and the exit, finish and
// premature-end dialogs lead to the right calls, banners and closing.

#include "ostrel_app/features/questionnaires/module_details_view_model.h"
#include "ostrel_app/features/questionnaires/module_protocols.h"
#include "ostrel_app/features/tour/tour_state.h"
#include "testsupport/await_task.h"
#include "testsupport/screen_data_fixture.h"

#include <QSignalSpy>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace ostrel::survey;
using testsupport::ScreenDataFixture;

namespace {

// The 7 and the 5 match Page's default wave and module ids. The paths leave out the "/api/v1"
// prefix, which requestsTo() adds when it compares.
constexpr auto kModulePath = "/survey/waves/7/module/5";
constexpr auto kAnswerPath = "/survey/waves/question/answer/7";
constexpr auto kCompletePath = "/survey/waves/complete-module/7/5";

// Two single-choice questions; "No" on the first ends the module early when `terminating`.
QByteArray module(bool terminating, bool endedEarly = false, bool firstAnswered = false) {
    // Goes inside the object of answer 112 ("No") only, so choosing "Yes" does not trigger the
    // early end.
    const QByteArray event = terminating ? R"(,"event":"TERMINATE")" : "";
    // Marks question 11 as already answered with 112, which the page shows as option index 1.
    const QByteArray stored = firstAnswered ? R"(,"userAnswer":[{"answerId":112}])" : "";
    // Question ids are strings here while answer ids are numbers; the saved body in
    // nextStoresOnceAndMoves carries both as numbers.
    return R"({"result":{"id":5,"name":"Mod","hasTerminatePrematurely":)" +
           QByteArray(endedEarly ? "true" : "false") +
           R"(,"questions":[{"id":"11","name":"First","questionType":"UNIQUE","answers":[{"id":111,"value":"Yes"},{"id":112,"value":"No")" +
           event + "}]" + stored +
           R"(},{"id":"12","name":"Second","questionType":"UNIQUE","answers":[{"id":121,"value":"A"},{"id":122,"value":"B"}]}]}})";
}

// Keeps the order of arrival, so first() is the earliest matching request.
QList<testsupport::SeenRequest> requestsTo(const ScreenDataFixture& f, const QString& path) {
    QList<testsupport::SeenRequest> out;
    for (const auto& request : f.server.seen) {
        if (request.path == QStringLiteral("/api/v1") + path) {
            out.append(request);
        }
    }
    return out;
}

// The page: a view model on the fixture's container whose dialogs answer as scripted.
struct Page {
    explicit Page(ScreenDataFixture& f, QString wave = "7", QString moduleId = "5") {
        vm.setQuestionnaireId(wave);
        vm.setModuleId(moduleId);
        // Connected before attachTo(), so a dialog or banner raised while attaching would not be
        // missed.
        QObject::connect(vm.dialogs(), &QmlDialogHost::dialogRequested, &vm,
                         [this](const QString& kind, DialogEntry* entry) {
                             dialogs << kind;
                             if (auto* confirm = qobject_cast<ModuleConfirmEntry*>(entry)) {
                                 messages << confirm->message();
                             }
                             // The entry may be destroyed before the timer fires, so it is held
                             // through a QPointer and checked again in the callback.
                             QPointer<DialogEntry> target(entry);
                             // The answer is looked up when the dialog opens. A kind that was not
                             // scripted gives an invalid QVariant, which dismisses the dialog.
                             const QVariant answer = answers.value(kind);
                             // Closing waits for the next event turn, as a user's click would, so
                             // the entry is not closed while its request signal is still being
                             // handled.
                             QTimer::singleShot(0, [target, answer] {
                                 if (target) {
                                     target->close(answer);
                                 }
                             });
                         });
        QObject::connect(vm.dialogs(), &QmlDialogHost::bannerRequested, &vm,
                         [this](const QString& text, bool error) {
                             banners.append({text, error});
                         });
        vm.attachTo(*f.container);
    }
    // Waits until no flow runs any more.
    void settle() {
        // The first wait lets queued work start, so that busy() is not read too early. The last
        // one delivers whatever the end of the flow queued, such as the close request.
        QTest::qWait(0);
        QTRY_VERIFY(!vm.busy());
        QTest::qWait(0);
    }

    ModuleDetailsViewModel vm;
    // Has to be declared after vm: members are initialised in the order of declaration, and the
    // spy connects to vm in its initialiser.
    QSignalSpy closed{&vm, &ModuleDetailsViewModel::closeRequested};
    QHash<QString, QVariant> answers; // per dialog kind: true accepts, invalid dismisses
    QStringList dialogs;
    QStringList messages;
    QList<QPair<QString, bool>> banners;
};

// Returns the fixture so that the first canned answer can be chained to it. Tests call this before
// they build a Page, which attaches in its constructor.
ScreenDataFixture& signedIn(ScreenDataFixture& f) {
    f.session().signIn("u1", "t1");
    return f;
}

} // namespace

class TestModuleDetails : public QObject {
    Q_OBJECT

private slots:
    void opensOnTheModule();
    void nextStoresOnceAndMoves();
    void failedSaveStaysAndResends();
    void leaving_data();
    void leaving();
    void finishing_data();
    void finishing();
    void answerThatEndsTheModule_data();
    void answerThatEndsTheModule();
    void loadErrorAndRetry();
    void samples_data();
    void samples();
};

void TestModuleDetails::opensOnTheModule() {
    ScreenDataFixture f;
    signedIn(f).answer(kModulePath, 200, module(false));
    Page page(f);
    // The reply cannot arrive until the event loop runs, so the page is still loading on this
    // line.
    QCOMPARE(page.vm.status(), QString("loading"));
    QTRY_COMPARE(page.vm.status(), QString("data"));
    QCOMPARE(page.vm.title(), QString("Mod"));
    QCOMPARE(page.vm.question().value("title").toString(), QString("First"));
    QCOMPARE(page.vm.question().value("type").toString(), QString("single"));
    const auto navigator = page.vm.navigator();
    QCOMPARE(navigator.size(), 2);
    QCOMPARE(navigator.at(0).toMap().value("status").toString(), QString("selected"));
    QCOMPARE(navigator.at(1).toMap().value("status").toString(), QString("unanswered"));
    QVERIFY(!page.vm.canGoNext()); // required and unanswered
}

void TestModuleDetails::nextStoresOnceAndMoves() {
    ScreenDataFixture f;
    signedIn(f).answer(kModulePath, 200, module(false));
    f.answer(kAnswerPath, 200, "{}");
    Page page(f);
    QTRY_COMPARE(page.vm.status(), QString("data"));

    // Takes the position of the option, not its id: position 1 on the first question is answer
    // 112, as the stored body shows.
    page.vm.chooseSingle(1);
    QVERIFY(page.vm.canGoNext());
    page.vm.next();
    page.vm.next(); // a second press while the first one stores is ignored
    page.settle();

    const auto sent = requestsTo(f, kAnswerPath);
    QCOMPARE(sent.size(), 1);
    const auto body = nlohmann::json::parse(sent.first().body.toStdString());
    // Both sides are parsed JSON, so spacing and the order of keys make no difference.
    QVERIFY2(body == nlohmann::json::parse(R"({"questionId":11,"answersIds":[112]})"),
             body.dump().c_str());
    QCOMPARE(page.vm.current(), 1);
    QCOMPARE(page.vm.navigator().at(0).toMap().value("status").toString(), QString("answered"));
    QVERIFY(page.banners.isEmpty());
}

void TestModuleDetails::failedSaveStaysAndResends() {
    ScreenDataFixture f;
    signedIn(f).answer(kModulePath, 200, module(false));
    // The reply is looked up for each request, so changing it later in the test changes the
    // outcome of the next save.
    f.answer(kAnswerPath, 503, R"({"message":"Try later"})");
    Page page(f);
    QTRY_COMPARE(page.vm.status(), QString("data"));

    page.vm.chooseSingle(0);
    page.vm.next();
    page.settle();
    QCOMPARE(page.vm.current(), 0);
    QCOMPARE(page.banners.size(), 1);
    // The banner names the question on its first line and gives the service's message on the
    // second; true marks it as an error.
    QCOMPARE(page.banners.first(), qMakePair(QString("First\nTry later"), true));

    // The question stays dirty: the next press sends it again and now moves on.
    f.answer(kAnswerPath, 200, "{}");
    page.vm.next();
    page.settle();
    // One request from the failed press and one from the repeat, without choosing the option
    // again.
    QCOMPARE(requestsTo(f, kAnswerPath).size(), 2);
    QCOMPARE(page.vm.current(), 1);
}

void TestModuleDetails::leaving_data() {
    QTest::addColumn<QVariant>("exitAnswer");
    QTest::addColumn<int>("closes");
    QTest::newRow("accept leaves") << QVariant(true) << 1;
    // An invalid QVariant stands for a dismissed dialog, which must count as a refusal.
    QTest::newRow("cancel stays") << QVariant() << 0;
}

void TestModuleDetails::leaving() {
    QFETCH(QVariant, exitAnswer);
    QFETCH(int, closes);
    ScreenDataFixture f;
    signedIn(f).answer(kModulePath, 200, module(false));
    f.answer(kAnswerPath, 200, "{}");
    Page page(f);
    page.answers.insert("exit_module", exitAnswer);
    QTRY_COMPARE(page.vm.status(), QString("data"));

    page.vm.chooseSingle(0);
    page.vm.back();
    page.settle();

    // The dirty answer is stored before the dialog asks, whatever the user answers.
    QCOMPARE(requestsTo(f, kAnswerPath).size(), 1);
    QCOMPARE(page.dialogs, QStringList{"exit_module"});
    QCOMPARE(page.closed.size(), closes);
    // Leaving stores an answer but does not complete the module, even when the exit is accepted.
    QVERIFY(requestsTo(f, kCompletePath).isEmpty());
}

void TestModuleDetails::finishing_data() {
    QTest::addColumn<QVariant>("finishAnswer");
    QTest::addColumn<int>("completeStatus");
    QTest::addColumn<QByteArray>("completeBody");
    QTest::addColumn<int>("completions");
    QTest::addColumn<QString>("banner");
    QTest::addColumn<int>("closes");

    // The service's message is blank, so the banner falls back to the page's own text, "Module
    // completed".
    QTest::newRow("confirmed") << QVariant(true) << 200 << QByteArray(R"({"message":"  "})") << 1
                               << "Module completed" << 1;
    QTest::newRow("refused") << QVariant() << 200 << QByteArray("{}") << 0 << QString() << 0;
    // Here the service's message is shown as it came, and the page stays open so that the user can
    // try again.
    QTest::newRow("completion fails: the page stays")
        << QVariant(true) << 500 << QByteArray(R"({"message":"Closed wave"})") << 1 << "Closed wave"
        << 0;
}

void TestModuleDetails::finishing() {
    QFETCH(QVariant, finishAnswer);
    QFETCH(int, completeStatus);
    QFETCH(QByteArray, completeBody);
    QFETCH(int, completions);
    QFETCH(QString, banner);
    QFETCH(int, closes);

    ScreenDataFixture f;
    signedIn(f).answer(kModulePath, 200, module(false));
    f.answer(kAnswerPath, 200, "{}");
    f.answer(kCompletePath, completeStatus, completeBody);
    Page page(f);
    page.answers.insert("finish_module", finishAnswer);
    QTRY_COMPARE(page.vm.status(), QString("data"));
    page.vm.chooseSingle(0);
    // Stores the first answer and moves to the second question, which is the last one.
    page.vm.next();
    page.settle();

    // On the last question Finish is allowed even unanswered; a required one asks first.
    QVERIFY(page.vm.canFinish());
    // The question is required and has no answer, so this press only raises the notice: no dialog
    // opens and nothing is completed.
    page.vm.finish();
    page.settle();
    QVERIFY(!page.vm.noticeText().isEmpty());
    QVERIFY(page.dialogs.isEmpty());

    page.vm.chooseSingle(1);
    QVERIFY(page.vm.noticeText().isEmpty() || page.vm.canFinish());
    page.vm.finish();
    page.settle();
    // One save from next() and one from finish(). The second happens in every row, the refused one
    // included, so the answer is stored whatever the dialog returns.
    QCOMPARE(requestsTo(f, kAnswerPath).size(), 2);
    QCOMPARE(page.dialogs, QStringList{"finish_module"});
    // A failed completion still counts as one request, so the third row expects 1 here and 0
    // closes.
    QCOMPARE(requestsTo(f, kCompletePath).size(), completions);
    if (banner.isEmpty()) {
        QVERIFY(page.banners.isEmpty());
    } else {
        QCOMPARE(page.banners.size(), 1);
        QCOMPARE(page.banners.first().first, banner);
        // An error banner goes with a page that stays open, and a plain one with a page that
        // closes.
        QCOMPARE(page.banners.first().second, closes == 0);
    }
    QCOMPARE(page.closed.size(), closes);
}

void TestModuleDetails::answerThatEndsTheModule_data() {
    QTest::addColumn<QVariant>("terminateAnswer");
    QTest::addColumn<int>("completions");
    QTest::addColumn<int>("closes");
    QTest::newRow("yes ends it") << QVariant(true) << 1 << 1;
    QTest::newRow("no stays on the question") << QVariant() << 0 << 0;
}

void TestModuleDetails::answerThatEndsTheModule() {
    QFETCH(QVariant, terminateAnswer);
    QFETCH(int, completions);
    QFETCH(int, closes);

    ScreenDataFixture f;
    signedIn(f).answer(kModulePath, 200, module(true));
    f.answer(kAnswerPath, 200, "{}");
    f.answer(kCompletePath, 200, "{}");
    Page page(f);
    page.answers.insert("terminate_module", terminateAnswer);
    // The first load must be over before the canned module is replaced, or the page would open on
    // a module that has already ended.
    QTRY_COMPARE(page.vm.status(), QString("data"));

    // The service ends the module once "No" is stored: the refetch says so.
    f.answer(kModulePath, 200, module(true, true, true));
    page.vm.chooseSingle(1);
    page.vm.next();
    page.settle();

    // The opening load and the refetch that follows the stored answer.
    QCOMPARE(requestsTo(f, kModulePath).size(), 2);
    QCOMPARE(page.dialogs, QStringList{"terminate_module"});
    // The message quotes the text of the chosen option, "No".
    QVERIFY2(page.messages.first().startsWith("By selecting “No” on this question"),
             qPrintable(page.messages.first()));
    QCOMPARE(requestsTo(f, kCompletePath).size(), completions);
    QCOMPARE(page.closed.size(), closes);
    if (completions) {
        // Only the last banner is compared, so this check allows earlier ones.
        QCOMPARE(page.banners.last(), qMakePair(QString("Questionnaire ended"), false));
    } else {
        QCOMPARE(page.vm.current(), 0);
        // Declining keeps the page on question 0 with "No" still selected, in line with the stored
        // answer 112 in the refetched module.
        QCOMPARE(page.vm.question().value("selectedIndex").toInt(), 1);
    }
}

void TestModuleDetails::loadErrorAndRetry() {
    ScreenDataFixture f;
    signedIn(f).answer(kModulePath, 500, "{}");
    Page page(f);
    QTRY_COMPARE(page.vm.status(), QString("error"));
    // Replaced before retry(), so the second request for the same path succeeds.
    f.answer(kModulePath, 200, module(false));
    page.vm.retry();
    QTRY_COMPARE(page.vm.status(), QString("data"));
    QCOMPARE(requestsTo(f, kModulePath).size(), 2);
}

// An id that is not a number, or an active tour, makes the page show built-in sample modules. The
// "x" row expects the same title as the tour row, so an unknown module id still opens a sample.
void TestModuleDetails::samples_data() {
    QTest::addColumn<QString>("wave");
    QTest::addColumn<QString>("moduleId");
    QTest::addColumn<bool>("tour");
    QTest::addColumn<QString>("title");
    QTest::newRow("wave id not a number") << "digital-habits"
                                          << "privacy" << false << "Privacy and data";
    QTest::newRow("module id not a number") << "7"
                                            << "x" << false << "Account security";
    QTest::newRow("during the tour") << "7"
                                     << "5" << true << "Account security";
}

void TestModuleDetails::samples() {
    QFETCH(QString, wave);
    QFETCH(QString, moduleId);
    QFETCH(bool, tour);
    QFETCH(QString, title);

    ScreenDataFixture f;
    // Answers with the title "Mod" and two questions, so a page that fetched it would fail both
    // the title check and the size check of 5.
    signedIn(f).answer(kModulePath, 200, module(false));
    if (tour) {
        // Set before the Page is built, because its constructor attaches the view model. Wave 7
        // and module 5 would otherwise be loaded from the service.
        f.container->notifier(activeTourProvider).set(TourKind::questionnaires);
    }
    Page page(f, wave, moduleId);
    page.answers.insert("finish_module", true);
    QTRY_COMPARE(page.vm.status(), QString("data"));
    QCOMPARE(page.vm.title(), title);
    const auto navigator = page.vm.navigator();
    QCOMPARE(navigator.size(), 5);
    QCOMPARE(navigator.at(4).toMap().value("status").toString(), QString("excluded"));

    // Nothing is stored: every save succeeds at once, and finishing just closes the page.
    page.vm.chooseSingle(0);
    page.vm.next();
    page.settle();
    QCOMPARE(page.vm.current(), 1);
    // The second sample question is of a different type, which shows that the page really moved
    // on.
    QCOMPARE(page.vm.question().value("type").toString(), QString("multiple"));
    // Covers loading as well as saving: no request at all may have reached the server.
    QVERIFY(f.server.seen.isEmpty());
}

QTEST_MAIN(TestModuleDetails)
#include "tst_module_details.moc"
