#pragma once

// The answers of one open module: local choices, which of them still need storing, which
// questions are complete, and the next / previous / back / finish flow of the answering screen.
// A view-model wraps it for QML; it knows nothing about the service.

#include "ostrel_core/survey/survey_form.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>

#include <functional>
#include <optional>
#include <set>

namespace ostrel::survey {

class ModuleAnswerForm : public QObject {
    Q_OBJECT

public:
    // Stores one question on the service; true when it was stored.
    using AnswerAction =
        std::function<QCoro::Task<bool>(const ModuleQuestion&, const ModuleAnswer&)>;
    using Action = std::function<QCoro::Task<void>()>;

    struct Actions {
        AnswerAction onAnswer; // none: every save succeeds at once
        Action onBack;
        Action onFinish;
        Action onTerminate; // none: the module has no premature end
    };

    ModuleAnswerForm(QList<ModuleQuestion> questions, bool terminatesPrematurely, Actions actions,
                     QObject* parent = nullptr);

    // Lets the screen settle between saves (a reloaded module takes effect). Defaults to one
    // turn of the event loop.
    void setFrameWaiter(Action waiter);

    // A reload of the same module: changed questions start over, unchanged ones keep their
    // answers and dirty marks.
    void setQuestions(QList<ModuleQuestion> questions, bool terminatesPrematurely);

    const QList<ModuleQuestion>& questions() const { return m_questions; }
    int current() const { return m_current; }
    bool requiredNoticeShown() const { return m_requiredNoticeShown; }
    bool busy() const { return m_busy; }
    bool terminatesPrematurely() const { return m_terminatesPrematurely; }

    bool isAnswered(int question) const { return m_answered.contains(question); }
    bool isDirty(int question) const { return m_dirty.contains(question); }
    std::optional<int> singleSelection(int question) const;
    std::set<int> multipleSelection(int question) const { return m_multiple.value(question); }
    QMap<int, int> matrixSelection(int question) const { return m_matrix.value(question); }
    QMap<int, QString> fieldValues(int question) const { return m_values.value(question); }

    // Changes; each marks the question dirty.
    void selectSingle(int question, int option);
    void setMultipleSelection(int question, const std::set<int>& options);
    void setMatrixSelection(int question, const QMap<int, int>& rows);
    // fieldNumber counts visible fields only.
    void setInputField(int question, int fieldNumber, const QString& text);
    // Free text of a chosen choice option.
    void setOptionText(int question, int option, const QString& text);

    bool missingRequired(int question) const;
    ModuleAnswer answerFor(int question) const;

    bool canGoPrevious() const;
    bool canGoNext() const;
    bool canFinish() const;

    // Moves only to a visible question.
    void moveTo(int question);

    QCoro::Task<bool> save(int question);
    QCoro::Task<bool> saveAllDirty();

    QCoro::Task<void> goToNext();
    QCoro::Task<void> goToPrevious();
    QCoro::Task<void> handleBack();
    QCoro::Task<void> finish();

signals:
    void stateChanged();

private:
    bool isValid(int question) const { return question >= 0 && question < m_questions.size(); }
    bool isHidden(int question) const { return m_questions.at(question).hidden; }
    bool isLast(int question) const { return question == m_questions.size() - 1; }
    std::optional<int> nextVisible(int after) const;
    std::optional<int> previousVisible(int before) const;
    void seed(int question);
    int resumePosition() const;
    void markDirty(int question);
    bool terminates() const { return m_terminatesPrematurely && bool(m_actions.onTerminate); }

    QList<ModuleQuestion> m_questions;
    bool m_terminatesPrematurely;
    Actions m_actions;
    Action m_waitFrame;

    std::set<int> m_answered;
    QMap<int, int> m_single;
    QMap<int, std::set<int>> m_multiple;
    QMap<int, QMap<int, int>> m_matrix;
    QMap<int, QMap<int, QString>> m_values;
    std::set<int> m_dirty;
    int m_current = 0;
    bool m_requiredNoticeShown = false;
    bool m_busy = false;
};

} // namespace ostrel::survey
