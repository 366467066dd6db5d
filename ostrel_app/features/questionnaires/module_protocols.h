#pragma once

// What the module answering page sends to the service: one stored answer (and the reload of a
// module whose questions depend on it) and the completion of the module, with their banners and
// the lists they refresh. The confirmation dialogs of leaving, finishing and ending early.

#include "ostrel_app/features/auth/auth_dialogs.h"
#include "ostrel_core/survey/survey_form.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class ProviderContainer;

// The three confirmations of the answering page ("exit_module", "finish_module",
// "terminate_module"): Accept / Yes closes with true, Cancel / No and the close button without.
class ModuleConfirmEntry : public DialogEntry {
    Q_OBJECT
    Q_PROPERTY(QString message READ message CONSTANT)

public:
    explicit ModuleConfirmEntry(QString message, QObject* parent = nullptr)
        : DialogEntry(parent)
        , m_message(std::move(message)) {}

    QString message() const { return m_message; }

private:
    QString m_message;
};

namespace ostrel::survey {

// "Couldn't load the questionnaires", the text of every failed questionnaire call without one.
QString questionnairesLoadErrorText();
// The terminate dialog's text, quoting the answer that ends the module when it has a label.
QString terminateModuleText(const std::optional<QString>& terminationText);
// "Questionnaire ended": the success text of a completion after a premature end.
QString questionnaireEndedText();

// Shows the confirmation `kind` and tells whether it was accepted.
QCoro::Task<bool> confirmModuleDialog(std::shared_ptr<AuthDialogHost> host, QString kind,
                                      QString message = {});

// The service calls of one open module. Banners go to the page's host: errors stay 7 s,
// successes 4 s (the host's QML decides the durations from the kind).
class ModuleProtocols {
public:
    ModuleProtocols(ProviderContainer& container, std::shared_ptr<AuthDialogHost> host,
                    qint64 waveId, qint64 moduleId);

    // Stores one question. On success the wave's module list reloads and, when `reloadModule`,
    // the module is fetched again before this returns (a failed refetch is ignored). On failure
    // an error banner names the question; false.
    QCoro::Task<bool> postAnswer(SurveyAnswerRequest request, QString questionTitle,
                                 bool reloadModule);

    // Completes the module: true after the success banner (the service's message, else
    // `fallback`, else "Module completed") and the refresh of the lists; false after the error
    // banner.
    QCoro::Task<bool> complete(std::optional<QString> fallback);

private:
    QPointer<ProviderContainer> m_container;
    std::shared_ptr<AuthDialogHost> m_host;
    qint64 m_waveId;
    qint64 m_moduleId;
};

} // namespace ostrel::survey
