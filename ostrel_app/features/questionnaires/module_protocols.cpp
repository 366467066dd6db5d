/*
 * Sends an answer or a completion to the service and reports the outcome as a banner and a bool.
 * Both calls follow the same path: copy the members into locals, await the service, show an error
 * banner and return false on failure, else refresh the affected providers. The result tells what
 * the service did, so it stays true when the container has gone before the refresh. The dialog
 * helper and the texts here are used by the page before and around these calls.
 */
#include "ostrel_app/features/questionnaires/module_protocols.h"

#include "ostrel_app/core/api_client.h"
#include "ostrel_app/core/providers/provider_container.h"
#include "ostrel_app/features/questionnaires/survey_providers.h"

#include <QCoreApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcModuleProtocols, "ostrel.questionnaires")

namespace ostrel::survey {

namespace {

// Looks the text up at each call, so it follows the translator installed at that moment. Callers
// mark the literal with QT_TRANSLATE_NOOP because lupdate can't extract it from a variable.
QString text(const char* source) {
    return QCoreApplication::translate("ModuleProtocols", source);
}

// The message of a failed call: the service's when it sent one.
QString failureMessage(const std::exception_ptr& error) {
    // Rethrowing is the way to reach the exception's type. Any other exception, and a service
    // error with a missing or empty message, falls through to the general text.
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        if (e.message() && !e.message()->isEmpty()) {
            return *e.message();
        }
    } catch (...) {
    }
    return questionnairesLoadErrorText();
}

} // namespace

QString questionnairesLoadErrorText() {
    return text(QT_TRANSLATE_NOOP("ModuleProtocols", "Couldn't load the questionnaires"));
}

QString questionnaireEndedText() {
    return text(QT_TRANSLATE_NOOP("ModuleProtocols", "Questionnaire ended"));
}

QString terminateModuleText(const std::optional<QString>& terminationText) {
    const QString quoted = terminationText ? terminationText->trimmed() : QString();
    // A label of spaces only counts as none: it would otherwise leave empty quotes in the
    // sentence.
    if (quoted.isEmpty()) {
        return text(QT_TRANSLATE_NOOP(
            "ModuleProtocols",
            "With this answer, the questionnaire will be ended without being completed and you "
            "won't be able to keep filling it in. Your access will be closed and it won't count "
            "towards your participations. Do you want to continue?"));
    }
    // The label goes in as it is (trimmed only to decide): the service's text, quoted.
    return text(QT_TRANSLATE_NOOP(
                    "ModuleProtocols",
                    "By selecting “%1” on this question, the questionnaire will be ended without "
                    "being completed and you won't be able to keep filling it in. Your access will "
                    "be closed and it won't count towards your participations. Do you want to "
                    "continue?"))
        .arg(*terminationText);
}

QCoro::Task<bool> confirmModuleDialog(std::shared_ptr<AuthDialogHost> host, QString kind,
                                      QString message) {
    auto entry = makeDialogEntry<ModuleConfirmEntry>(std::move(message));
    const QVariant result = co_await host->show(std::move(kind), entry);
    // Only an explicit true accepts. A dialog closed without a result gives an invalid QVariant,
    // which is not equal to true and so counts as a refusal.
    co_return result == QVariant(true);
}

ModuleProtocols::ModuleProtocols(ProviderContainer& container, std::shared_ptr<AuthDialogHost> host,
                                 qint64 waveId, qint64 moduleId)
    : m_container(&container)
    , m_host(std::move(host))
    , m_waveId(waveId)
    , m_moduleId(moduleId) {}

QCoro::Task<bool> ModuleProtocols::postAnswer(SurveyAnswerRequest request, QString questionTitle,
                                              bool reloadModule) {
    // Copies: this object may go with its page while the request runs.
    auto host = m_host;
    QPointer<ProviderContainer> container = m_container;
    const qint64 waveId = m_waveId;
    const qint64 moduleId = m_moduleId;
    // Without the container there is no API to call, so this ends before any request and without a
    // banner.
    if (!container) {
        co_return false;
    }
    std::exception_ptr failure;
    try {
        const auto api = container->read(surveyApiProvider);
        auto call = api->answerQuestion(waveId, std::move(request));
        co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString message = failureMessage(failure);
        qCInfo(lcModuleProtocols) << "answer not stored:" << message;
        host->showBanner(answerFailureText(questionTitle, message), true);
        co_return false;
    }
    // The container went away during the request. The answer is stored all the same, so the result
    // is true and only the refresh is dropped.
    if (!container) {
        co_return true;
    }
    refreshAfterAnswer(*container, waveId);
    if (reloadModule) {
        const auto& module = moduleDetailProvider(ModuleDetailKey{moduleId, waveId});
        // Must come before future(), which could otherwise hand back the module as it was before
        // the answer.
        container->invalidate(module);
        try {
            auto reload = container->future(module);
            co_await std::move(reload);
        } catch (...) {
            // The answer is stored; the screen keeps the questions it has.
            qCInfo(lcModuleProtocols) << "module reload after an answer failed";
        }
    }
    co_return true;
}

QCoro::Task<bool> ModuleProtocols::complete(std::optional<QString> fallback) {
    // The same local copies as in postAnswer(): after the wait no member may be read, since this
    // object may be gone.
    auto host = m_host;
    QPointer<ProviderContainer> container = m_container;
    const qint64 waveId = m_waveId;
    const qint64 moduleId = m_moduleId;
    if (!container) {
        co_return false;
    }
    std::optional<QString> message;
    std::exception_ptr failure;
    try {
        const auto api = container->read(surveyApiProvider);
        auto call = api->completeModule(waveId, moduleId);
        message = co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        host->showBanner(failureMessage(failure), true);
        co_return false;
    }
    QString shown;
    if (message) {
        shown = *message;
    } else if (fallback) {
        shown = *fallback;
    } else {
        shown = text(QT_TRANSLATE_NOOP("ModuleProtocols", "Module completed"));
    }
    // Shown before the container is checked: the host is held by its own copy, so the success is
    // reported even when nothing is left to refresh.
    host->showBanner(shown, false);
    if (container) {
        refreshAfterModuleCompleted(*container, waveId);
    }
    co_return true;
}

} // namespace ostrel::survey
