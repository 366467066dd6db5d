/*
 * Connects the module answering page to its question form: the route ids, the language and the
 * tour decide which questions are shown, and the form decides where the user may go. A change of
 * route or tour goes through follow(), which either shows local samples or subscribes to the
 * module, whose values then reach showModule(). The form's flows call back through actions() into
 * storeAnswer() and the ask methods, which use m_protocols for the service calls. These are
 * coroutines, so after a wait they touch the page only if it still exists.
 */
#include "ostrel_app/features/questionnaires/module_details_view_model.h"

#include "ostrel_app/core/providers/provider_container.h"
#include "ostrel_app/features/questionnaires/module_protocols.h"
#include "ostrel_app/features/questionnaires/question_view_data.h"
#include "ostrel_app/features/questionnaires/survey_providers.h"
#include "ostrel_app/features/settings/locale_notifier.h"
#include "ostrel_app/features/tour/tour_mock_questions.h"
#include "ostrel_app/features/tour/tour_state.h"

#include <QLoggingCategory>

using namespace ostrel::survey;

Q_DECLARE_LOGGING_CATEGORY(lcModuleProtocols)

namespace {

// Accepts the whole text or nothing: "12" gives 12, while "", "12a" and a number too large for 64
// bits give nullopt. Zero stays a valid id, which is why failure is not reported as 0.
std::optional<qint64> routeNumber(const QString& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

ModuleDetailsViewModel::ModuleDetailsViewModel(QObject* parent)
    : ViewModel(parent)
    , m_dialogs(makePageDialogHost()) {}

ModuleDetailsViewModel::~ModuleDetailsViewModel() {
    m_dialogs->detach();
}

void ModuleDetailsViewModel::setQuestionnaireId(const QString& id) {
    if (id == m_questionnaireId) {
        return;
    }
    m_questionnaireId = id;
    emit routeChanged();
    // Does nothing before the container is there; attach() calls follow() again and picks up the
    // ids set by then.
    follow();
}

void ModuleDetailsViewModel::setModuleId(const QString& id) {
    if (id == m_moduleId) {
        return;
    }
    m_moduleId = id;
    emit routeChanged();
    follow();
}

std::optional<ModuleDetailsViewModel::RouteIds> ModuleDetailsViewModel::routeIds() const {
    const auto wave = routeNumber(m_questionnaireId);
    const auto module = routeNumber(m_moduleId);
    // Both ids are needed for the module's key, so one bad id makes the whole route unusable.
    if (!wave || !module) {
        return std::nullopt;
    }
    return RouteIds{*wave, *module};
}

void ModuleDetailsViewModel::attach(ProviderContainer&) {
    watch(appLanguageCodeProvider, [this](const QString& code) {
        const bool changed = code != m_language;
        m_language = code;
        // Samples are rebuilt from local texts at once. A fetched module takes the new language
        // when showModule() next builds its form.
        if (changed && m_touring) {
            showSamples();
        }
    });
    watch(activeTourProvider, [this](const std::optional<TourKind>& active) {
        const bool touring = active == TourKind::questionnaires;
        // Only entering or leaving the questionnaire tour counts; a switch between two other tours
        // must not fetch the module again.
        if (touring != m_touring) {
            m_touring = touring;
            follow();
        }
    });
    // Loads the route even when neither watcher has reported a change, as on a page opened outside
    // the tour.
    follow();
}

void ModuleDetailsViewModel::follow() {
    if (!container()) {
        return;
    }
    // The old subscription goes first, so that a late value of the previous route can't be shown
    // under the new one.
    m_module = {};
    const auto ids = routeIds();
    if (m_touring || !ids) {
        // The tour's samples, or a route that names no real module: nothing is sent.
        m_protocols.reset();
        m_detail.reset();
        showSamples();
        return;
    }
    // Made anew for each route because the ids are fixed at construction. It is set before the
    // subscription starts, so it is ready by the time showModule() puts questions on the screen.
    m_protocols =
        std::make_shared<ModuleProtocols>(*container(), m_dialogs, ids->waveId, ids->moduleId);
    m_module = container()->listen(
        moduleDetailProvider(ModuleDetailKey{ids->moduleId, ids->waveId}),
        [this](const AsyncValue<SurveyModuleDetail>& value) { showModule(value); }, true);
}

// Turns the state of the fetch into the page's status. An error that is already being fetched
// again counts as "loading", so a retry replaces the error view; the title is passed back
// unchanged in both cases.
void ModuleDetailsViewModel::showModule(const AsyncValue<SurveyModuleDetail>& value) {
    if (!value.hasValue()) {
        setLoad(value.hasError() && !value.isLoading() ? QStringLiteral("error")
                                                       : QStringLiteral("loading"),
                m_title);
        return;
    }
    if (value.isLoading() && m_form) {
        // A reload after an answer: the screen keeps its questions until the new ones arrive.
        return;
    }
    const SurveyModuleDetail& detail = value.value();
    m_detail = detail;
    // Kept next to m_detail because answers are translated into requests against this form, and
    // the terminate dialog takes its text from it. Both must come from the same fetch.
    m_moduleForm = buildModuleForm(detail, m_language);
    const bool firstBuild = !m_form;
    if (firstBuild) {
        m_form = new ModuleAnswerForm(m_moduleForm.questions, detail.hasTerminatePrematurely,
                                      actions(false), this);
        connect(m_form, &ModuleAnswerForm::stateChanged, this,
                &ModuleDetailsViewModel::formChanged);
    } else {
        // The form object stays and only its questions are exchanged, so the connection above must
        // not be made again: a second one would emit formChanged() twice for each change.
        m_form->setQuestions(m_moduleForm.questions, detail.hasTerminatePrematurely);
    }
    // The form exists even for a module without questions, so back() still goes through the form's
    // own handling when the status is "empty".
    setLoad(m_moduleForm.questions.isEmpty() ? QStringLiteral("empty") : QStringLiteral("data"),
            detail.name);
    // Emitted by hand because a change made inside the form's constructor comes before the
    // connection and would not be heard.
    emit formChanged();
}

void ModuleDetailsViewModel::showSamples() {
    const auto questions = TourMocks::moduleQuestions(m_language);
    if (m_form && !m_detail) {
        m_form->setQuestions(questions, false);
    } else {
        delete m_form;
        m_form = new ModuleAnswerForm(questions, false, actions(true), this);
        connect(m_form, &ModuleAnswerForm::stateChanged, this,
                &ModuleDetailsViewModel::formChanged);
    }
    // The samples are local, so the status goes straight to "data" without a loading phase.
    setLoad(QStringLiteral("data"), TourMocks::moduleTitle(m_moduleId, m_language));
    emit formChanged();
}

void ModuleDetailsViewModel::setLoad(const QString& status, const QString& title) {
    // Both properties share one signal, so it is held back only when neither has changed.
    if (status == m_status && title == m_title) {
        return;
    }
    m_status = status;
    m_title = title;
    emit loadChanged();
}

// Builds the callbacks the form calls from its flows. Each lambda is a coroutine whose captures
// live in the lambda object and not in the coroutine frame, so they are read only before the first
// co_await; what is needed later is held in locals.
ModuleAnswerForm::Actions ModuleDetailsViewModel::actions(bool sample) {
    QPointer<ModuleDetailsViewModel> self(this);
    ModuleAnswerForm::Actions actions;
    actions.onBack = [self]() -> QCoro::Task<void> {
        if (self) {
            auto ask = self->askToLeave();
            co_await std::move(ask);
        }
    };
    actions.onFinish = [self, sample]() -> QCoro::Task<void> {
        if (self) {
            auto ask = self->askToFinish(sample);
            co_await std::move(ask);
        }
    };
    if (sample) {
        // No answer action (every save succeeds at once) and no early end.
        return actions;
    }
    actions.onAnswer = [self](const ModuleQuestion& question,
                              const ModuleAnswer& answer) -> QCoro::Task<bool> {
        if (!self) {
            co_return false;
        }
        // The question and the answer arrive as references, but storeAnswer() takes them by value,
        // so its copies last through the request.
        auto store = self->storeAnswer(question, answer);
        const bool stored = co_await std::move(store);
        co_return stored;
    };
    actions.onTerminate = [self]() -> QCoro::Task<void> {
        if (self) {
            auto ask = self->askToTerminate();
            co_await std::move(ask);
        }
    };
    return actions;
}

QCoro::Task<bool> ModuleDetailsViewModel::storeAnswer(ModuleQuestion question,
                                                      ModuleAnswer answer) {
    const auto request = answerRequestFor(m_moduleForm, question.id, answer);
    // This copy keeps the service object alive during the request, even if follow() replaces
    // m_protocols or the page goes away.
    const auto protocols = m_protocols;
    // Without a request for this question, or without a service object, nothing is sent and the
    // answer counts as not stored.
    if (!request || !protocols) {
        co_return false;
    }
    // Modules whose questions depend on answers are fetched again, so hidden questions,
    // placeholders and an early end reach the screen.
    const bool reload =
        m_detail && (m_detail->hasVisibilityRules() || m_detail->canTerminatePrematurely());
    auto post = protocols->postAnswer(*request, question.title, reload);
    const bool stored = co_await std::move(post);
    co_return stored;
}

bool ModuleDetailsViewModel::stillShown() const {
    return m_dialogs->isShown();
}

QCoro::Task<void> ModuleDetailsViewModel::askToLeave() {
    // The page can be destroyed while the dialog is open, so the member access after the wait goes
    // through this pointer.
    QPointer<ModuleDetailsViewModel> self(this);
    auto ask = confirmModuleDialog(m_dialogs, QStringLiteral("exit_module"));
    const bool accepted = co_await std::move(ask);
    if (accepted && self && self->stillShown()) {
        emit self->closeRequested();
    }
}

QCoro::Task<void> ModuleDetailsViewModel::askToFinish(bool sample) {
    QPointer<ModuleDetailsViewModel> self(this);
    // Taken before the dialog opens: the completion then goes to the module the user was asked
    // about, even if the route changes in the meantime.
    const auto protocols = m_protocols;
    auto ask = confirmModuleDialog(m_dialogs, QStringLiteral("finish_module"));
    const bool accepted = co_await std::move(ask);
    if (!accepted || !self || !self->stillShown()) {
        co_return;
    }
    // The sample skips the service call and goes straight to closing.
    if (!sample && protocols) {
        auto complete = protocols->complete(std::nullopt);
        const bool completed = co_await std::move(complete);
        // complete() has already shown the error banner; the page stays open so that the user can
        // try again.
        if (!completed) {
            co_return;
        }
    }
    // Checked a second time because the page may also have gone during the service call, after the
    // first check passed.
    if (self && self->stillShown()) {
        emit self->closeRequested();
    }
}

QCoro::Task<void> ModuleDetailsViewModel::askToTerminate() {
    QPointer<ModuleDetailsViewModel> self(this);
    const auto protocols = m_protocols;
    auto ask = confirmModuleDialog(m_dialogs, QStringLiteral("terminate_module"),
                                   terminateModuleText(m_moduleForm.terminationText));
    const bool accepted = co_await std::move(ask);
    // Unlike askToFinish(), a missing service object stops here: ending early has no sample
    // variant that could close without a call.
    if (!accepted || !self || !self->stillShown() || !protocols) {
        co_return;
    }
    auto complete = protocols->complete(questionnaireEndedText());
    const bool completed = co_await std::move(complete);
    if (completed && self && self->stillShown()) {
        emit self->closeRequested();
    }
}

// Starts a flow without waiting for it. The task is passed as a parameter so that the coroutine
// frame owns it after this method returns.
void ModuleDetailsViewModel::run(QCoro::Task<void> flow) {
    [](QCoro::Task<void> task) -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (const std::exception& error) {
            qCWarning(lcModuleProtocols).noquote() << "module flow failed:" << typeid(error).name();
        }
    }(std::move(flow));
}

QVariantMap ModuleDetailsViewModel::question() const {
    return m_form ? questionViewData(*m_form, m_form->current()) : QVariantMap();
}

int ModuleDetailsViewModel::current() const {
    // -1 means that there is no question; questionViewData() answers such an index with an empty
    // map.
    return m_form ? m_form->current() : -1;
}

QVariantList ModuleDetailsViewModel::navigator() const {
    return m_form ? questionNavigatorData(*m_form) : QVariantList();
}

QString ModuleDetailsViewModel::noticeText() const {
    return m_form ? requiredNoticeText(*m_form) : QString();
}

bool ModuleDetailsViewModel::busy() const {
    return m_form && m_form->busy();
}

bool ModuleDetailsViewModel::canGoPrevious() const {
    return m_form && m_form->canGoPrevious();
}

bool ModuleDetailsViewModel::canGoNext() const {
    return m_form && m_form->canGoNext();
}

bool ModuleDetailsViewModel::canFinish() const {
    return m_form && m_form->canFinish();
}

void ModuleDetailsViewModel::next() {
    if (m_form) {
        run(m_form->goToNext());
    }
}

void ModuleDetailsViewModel::previous() {
    if (m_form) {
        run(m_form->goToPrevious());
    }
}

void ModuleDetailsViewModel::back() {
    if (m_form) {
        run(m_form->handleBack());
    } else {
        // Nothing loaded, nothing to save: leave at once.
        emit closeRequested();
    }
}

void ModuleDetailsViewModel::finish() {
    if (m_form) {
        run(m_form->finish());
    }
}

void ModuleDetailsViewModel::retry() {
    // Under the same conditions in which follow() subscribes. The key must also match the one used
    // there, so that the new result arrives through the existing subscription.
    if (const auto ids = routeIds(); ids && container() && !m_touring) {
        container()->invalidate(moduleDetailProvider(ModuleDetailKey{ids->moduleId, ids->waveId}));
    }
}

void ModuleDetailsViewModel::chooseSingle(int option) {
    if (m_form) {
        m_form->selectSingle(m_form->current(), option);
    }
}

void ModuleDetailsViewModel::setMultiple(const QVariantList& options) {
    if (!m_form) {
        return;
    }
    // A set drops duplicates and the order of clicking: 2, 0, 2 becomes 0, 2.
    std::set<int> chosen;
    for (const QVariant& v : options) {
        chosen.insert(v.toInt());
    }
    m_form->setMultipleSelection(m_form->current(), chosen);
}

void ModuleDetailsViewModel::setMatrixCell(int row, int column) {
    if (!m_form) {
        return;
    }
    // The form takes the whole matrix, so the current rows are read, one is changed and all are
    // written back. Inserting replaces the row's earlier column: with row 0 at column 1, a call
    // with (0, 2) leaves row 0 at column 2 and the other rows as they were.
    auto rows = m_form->matrixSelection(m_form->current());
    rows.insert(row, column);
    m_form->setMatrixSelection(m_form->current(), rows);
}

void ModuleDetailsViewModel::setField(int fieldNumber, const QString& text) {
    if (m_form) {
        m_form->setInputField(m_form->current(), fieldNumber, text);
    }
}

void ModuleDetailsViewModel::setOptionText(int option, const QString& text) {
    if (m_form) {
        m_form->setOptionText(m_form->current(), option, text);
    }
}
