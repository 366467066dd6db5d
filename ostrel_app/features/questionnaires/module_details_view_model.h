#pragma once

#include "ostrel_app/core/providers/async_value.h"
#include "ostrel_app/core/providers/view_model.h"
#include "ostrel_app/features/auth/auth_dialogs.h"
#include "ostrel_core/survey/module_answer_form.h"
#include "ostrel_core/survey/survey_models.h"

#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace ostrel::survey {
class ModuleProtocols;
}

// What the module answering page shows: the module's questions one at a time with the answer
// state (`ModuleAnswerForm`), and the service calls of storing, leaving, finishing and ending
// early. While the questionnaire tour runs, or when the route's ids are not numbers, it shows
// the tour's sample module and sends nothing.
class ModuleDetailsViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    // The route's parameters, set once by the page.
    Q_PROPERTY(
        QString questionnaireId READ questionnaireId WRITE setQuestionnaireId NOTIFY routeChanged)
    Q_PROPERTY(QString moduleId READ moduleId WRITE setModuleId NOTIFY routeChanged)

    // "loading", "error", "empty" or "data".
    Q_PROPERTY(QString status READ status NOTIFY loadChanged)
    Q_PROPERTY(QString title READ title NOTIFY loadChanged)
    Q_PROPERTY(bool touring READ touring NOTIFY loadChanged)
    // The current question for QuestionView (see question_view_data.h for its keys).
    Q_PROPERTY(QVariantMap question READ question NOTIFY formChanged)
    Q_PROPERTY(int current READ current NOTIFY formChanged)
    // {number, status} per question; status is "selected", "excluded", "answered" or
    // "unanswered".
    Q_PROPERTY(QVariantList navigator READ navigator NOTIFY formChanged)
    // The required notice under the current question, "" when not shown.
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY formChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY formChanged)
    Q_PROPERTY(bool canGoPrevious READ canGoPrevious NOTIFY formChanged)
    Q_PROPERTY(bool canGoNext READ canGoNext NOTIFY formChanged)
    Q_PROPERTY(bool canFinish READ canFinish NOTIFY formChanged)
    Q_PROPERTY(QmlDialogHost* dialogs READ dialogs CONSTANT)

public:
    explicit ModuleDetailsViewModel(QObject* parent = nullptr);
    ~ModuleDetailsViewModel() override;

    QString questionnaireId() const { return m_questionnaireId; }
    void setQuestionnaireId(const QString& id);
    QString moduleId() const { return m_moduleId; }
    void setModuleId(const QString& id);

    QString status() const { return m_status; }
    QString title() const { return m_title; }
    bool touring() const { return m_touring; }
    QVariantMap question() const;
    int current() const;
    QVariantList navigator() const;
    QString noticeText() const;
    bool busy() const;
    bool canGoPrevious() const;
    bool canGoNext() const;
    bool canFinish() const;
    QmlDialogHost* dialogs() const { return m_dialogs.get(); }
    // For tests: the form of the open module (null before it loaded).
    ostrel::survey::ModuleAnswerForm* form() const { return m_form; }

    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();
    // The header's back button and the window's back key.
    Q_INVOKABLE void back();
    Q_INVOKABLE void finish();
    Q_INVOKABLE void retry();

    Q_INVOKABLE void chooseSingle(int option);
    Q_INVOKABLE void setMultiple(const QVariantList& options);
    Q_INVOKABLE void setMatrixCell(int row, int column);
    Q_INVOKABLE void setField(int fieldNumber, const QString& text);
    Q_INVOKABLE void setOptionText(int option, const QString& text);

signals:
    void routeChanged();
    void loadChanged();
    void formChanged();
    // The page leaves (after the exit dialog, a completion or the end of the tour sample).
    void closeRequested();

protected:
    void attach(ProviderContainer& container) override;

private:
    struct RouteIds {
        qint64 waveId;
        qint64 moduleId;
    };
    std::optional<RouteIds> routeIds() const;
    void follow();
    void showModule(const AsyncValue<ostrel::survey::SurveyModuleDetail>& value);
    void showSamples();
    void adopt(QList<ostrel::survey::ModuleQuestion> questions, bool terminates);
    void setLoad(const QString& status, const QString& title);
    // The page's actions; the tour's sample module stores nothing and never ends early.
    ostrel::survey::ModuleAnswerForm::Actions actions(bool sample);
    QCoro::Task<bool> storeAnswer(ostrel::survey::ModuleQuestion question,
                                  ostrel::survey::ModuleAnswer answer);
    QCoro::Task<void> askToLeave();
    QCoro::Task<void> askToFinish(bool sample);
    QCoro::Task<void> askToTerminate();
    bool stillShown() const;
    // Runs one of the form's flows; a failure is logged, never lost.
    void run(QCoro::Task<void> flow);

    std::shared_ptr<QmlDialogHost> m_dialogs;
    QString m_questionnaireId;
    QString m_moduleId;
    bool m_touring = false;
    QString m_language = QStringLiteral("en");
    QString m_status = QStringLiteral("loading");
    QString m_title;
    ProviderSubscription m_module;
    std::shared_ptr<ostrel::survey::ModuleProtocols> m_protocols;
    // The module as last fetched and its form: what answers are sent against.
    std::optional<ostrel::survey::SurveyModuleDetail> m_detail;
    ostrel::survey::ModuleForm m_moduleForm;
    QPointer<ostrel::survey::ModuleAnswerForm> m_form;
};
