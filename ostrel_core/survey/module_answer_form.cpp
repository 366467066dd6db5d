/*
 * Holds the local answers of a module and drives saving and moving between its questions. The
 * constructor seeds the answers from the questions, the setters change them and mark the question
 * dirty, and save() hands the result of answerFor() to onAnswer. All state is keyed by the
 * question's position in m_questions, so setQuestions() has to reconcile it when the list is
 * replaced. goToNext(), goToPrevious(), handleBack() and finish() return at once while m_busy is
 * set, so two of these flows do not interleave. The form may be destroyed or reloaded during an
 * await, so members are touched afterwards only once it is known to be alive.
 */
#include "ostrel_core/survey/module_answer_form.h"

#include "ostrel_core/utils/await_guard.h"
#include <QCoro/QCoroTimer>

#include <QPointer>

#include <chrono>
#include <utility>

namespace ostrel::survey {

namespace {

// Decides whether local answers still fit a reloaded question. They refer to options by position,
// so the option count and the text at each position must match. Differences in flags such as
// hidden or required, or in the stored answers, do not count, and the local answers then survive
// the reload.
bool sameShape(const ModuleQuestion& a, const ModuleQuestion& b) {
    if (a.id != b.id || a.type != b.type || a.columns != b.columns ||
        a.options.size() != b.options.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.options.size(); ++i) {
        if (a.options.at(i).text != b.options.at(i).text) {
            return false;
        }
    }
    return true;
}

QCoro::Task<void> nextTurnOfEventLoop() {
    // A zero timer fires only once control is back in the event loop, so the caller resumes in a
    // later turn instead of straight away.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

} // namespace

ModuleAnswerForm::ModuleAnswerForm(QList<ModuleQuestion> questions, bool terminatesPrematurely,
                                   Actions actions, QObject* parent)
    : QObject(parent)
    , m_questions(std::move(questions))
    , m_terminatesPrematurely(terminatesPrematurely)
    , m_actions(std::move(actions))
    , m_waitFrame(nextTurnOfEventLoop) {
    for (int i = 0; i < m_questions.size(); ++i) {
        seed(i);
    }
    // Must follow the seeding, because the position is worked out from m_answered.
    m_current = resumePosition();
}

void ModuleAnswerForm::setFrameWaiter(Action waiter) {
    // An empty waiter restores the default, so m_waitFrame can be awaited without a check.
    m_waitFrame = waiter ? std::move(waiter) : Action(nextTurnOfEventLoop);
}

// Replaces the local state of one question with the answers the question itself carries.
// Everything is cleared first, so that a reseeded question keeps nothing from before. The dirty
// mark is left alone; setQuestions() clears it.
void ModuleAnswerForm::seed(int question) {
    m_answered.erase(question);
    m_single.remove(question);
    m_multiple.remove(question);
    m_matrix.remove(question);
    m_values.remove(question);
    const ModuleQuestion& q = m_questions.at(question);
    if (q.selectedIndex) {
        m_single.insert(question, *q.selectedIndex);
        m_answered.insert(question);
    }
    if (!q.selectedIndexes.empty()) {
        m_multiple.insert(question, q.selectedIndexes);
        m_answered.insert(question);
    }
    if (!q.matrixSelections.isEmpty()) {
        m_matrix.insert(question, q.matrixSelections);
        for (auto it = q.matrixSelections.cbegin(); it != q.matrixSelections.cend(); ++it) {
            // A matrix counts as answered only if a visible row has a selection; rows that are
            // hidden or out of range are kept in m_matrix but do not count.
            if (it.key() >= 0 && it.key() < q.options.size() && !q.options.at(it.key()).hidden) {
                m_answered.insert(question);
                break;
            }
        }
    }
    if (!q.values.isEmpty()) {
        m_values.insert(question, q.values);
        // Only for an input question is the text itself the answer. For the other types it
        // accompanies a selection, which has been counted above.
        if (q.type == ModuleQuestionType::input) {
            m_answered.insert(question);
        }
    }
}

// Finds where to open the module: the visible question after the last visible answered one. With 0
// and 1 answered and 2 hidden it gives 3. If nothing visible follows, it stays on the last
// answered question, and with no visible question at all it gives 0.
int ModuleAnswerForm::resumePosition() const {
    std::optional<int> lastAnswered;
    for (auto it = m_answered.rbegin(); it != m_answered.rend(); ++it) {
        if (isValid(*it) && !isHidden(*it)) {
            lastAnswered = *it;
            break;
        }
    }
    if (!lastAnswered) {
        return nextVisible(-1).value_or(0);
    }
    if (terminates()) {
        return *lastAnswered; // the module already ends here; show the answer that ends it
    }
    return nextVisible(*lastAnswered).value_or(*lastAnswered);
}

void ModuleAnswerForm::setQuestions(QList<ModuleQuestion> questions, bool terminatesPrematurely) {
    const QList<ModuleQuestion> old = std::exchange(m_questions, std::move(questions));
    m_terminatesPrematurely = terminatesPrematurely;
    const int count = int(m_questions.size());
    for (int i = 0; i < count; ++i) {
        // A changed or new position takes its answers from the new question, and its dirty mark
        // goes because the unsaved edit belonged to the old one.
        if (i >= old.size() || !sameShape(old.at(i), m_questions.at(i))) {
            seed(i);
            m_dirty.erase(i);
        }
    }
    // Positions the new list no longer has must not be saved or counted.
    for (int i = count; i < old.size(); ++i) {
        m_answered.erase(i);
        m_dirty.erase(i);
        m_single.remove(i);
        m_multiple.remove(i);
        m_matrix.remove(i);
        m_values.remove(i);
    }
    // The user stays at the same position across a reload unless the new list is too short for it.
    if (!isValid(m_current)) {
        m_current = resumePosition();
    }
    emit stateChanged();
}

std::optional<int> ModuleAnswerForm::singleSelection(int question) const {
    const auto it = m_single.constFind(question);
    return it == m_single.constEnd() ? std::nullopt : std::optional<int>(*it);
}

void ModuleAnswerForm::markDirty(int question) {
    m_dirty.insert(question);
}

void ModuleAnswerForm::selectSingle(int question, int option) {
    if (!isValid(question)) {
        return;
    }
    m_single.insert(question, option);
    m_answered.insert(question);
    markDirty(question);
    m_requiredNoticeShown = false;
    emit stateChanged();
}

// Takes the complete new selection and compares it with the previous one to see what was just
// ticked. With {0, 1} chosen and 3 exclusive, {0, 1, 3} becomes {3}; a following {0, 3} adds only
// 0, which drops 3 and leaves {0}.
void ModuleAnswerForm::setMultipleSelection(int question, const std::set<int>& options) {
    if (!isValid(question)) {
        return;
    }
    const auto& q = m_questions.at(question);
    const auto isExclusive = [&q](int option) {
        return option >= 0 && option < q.options.size() && q.options.at(option).exclusive;
    };
    const std::set<int> previous = m_multiple.value(question);
    std::set<int> added;
    std::set<int> exclusiveAdded;
    for (const int option : options) {
        if (!previous.contains(option)) {
            added.insert(option);
            if (isExclusive(option)) {
                exclusiveAdded.insert(option);
            }
        }
    }
    std::set<int> result;
    if (!exclusiveAdded.empty()) {
        result = exclusiveAdded; // "none of these" and the like stand alone
    } else if (added.empty()) {
        // Options were only removed, or nothing changed, so no exclusive option can have come into
        // conflict.
        result = options;
    } else {
        for (const int option : options) {
            if (!isExclusive(option)) {
                result.insert(option);
            }
        }
    }
    markDirty(question);
    if (result.empty()) {
        // Clearing the selection makes the question unanswered, but it stays dirty so that the
        // removal is saved as well.
        m_multiple.remove(question);
        m_answered.erase(question);
    } else {
        m_multiple.insert(question, result);
        m_answered.insert(question);
        m_requiredNoticeShown = false;
    }
    emit stateChanged();
}

void ModuleAnswerForm::setMatrixSelection(int question, const QMap<int, int>& rows) {
    if (!isValid(question)) {
        return;
    }
    m_matrix.insert(question, rows);
    m_answered.insert(question);
    markDirty(question);
    m_requiredNoticeShown = false;
    emit stateChanged();
}

void ModuleAnswerForm::setInputField(int question, int fieldNumber, const QString& text) {
    if (!isValid(question) || fieldNumber < 0) {
        return;
    }
    const auto& options = m_questions.at(question).options;
    int option = fieldNumber; // past the visible fields: taken as a position as it is
    // Translates the count of visible fields into an option position. With option 1 hidden, field
    // 1 is option 2, and the text is stored under 2.
    for (int i = 0, visible = 0; i < options.size(); ++i) {
        if (options.at(i).hidden) {
            continue;
        }
        if (visible++ == fieldNumber) {
            option = i;
            break;
        }
    }
    auto values = m_values.value(question);
    if (text.isEmpty()) {
        values.remove(option);
    } else {
        values.insert(option, text);
    }
    if (values.isEmpty()) {
        m_values.remove(question);
        m_answered.erase(question);
    } else {
        m_values.insert(question, values);
        m_answered.insert(question);
    }
    markDirty(question);
    // One filled field may not be enough, so the notice stays until no required field of this
    // question is empty.
    if (!missingRequired(question)) {
        m_requiredNoticeShown = false;
    }
    emit stateChanged();
}

// Leaves m_answered alone, because text that accompanies an option does not by itself answer the
// question.
void ModuleAnswerForm::setOptionText(int question, int option, const QString& text) {
    if (!isValid(question)) {
        return;
    }
    m_values[question].insert(option, text);
    markDirty(question);
    emit stateChanged();
}

bool ModuleAnswerForm::missingRequired(int question) const {
    if (!isValid(question) || isHidden(question)) {
        return false;
    }
    const auto& q = m_questions.at(question);
    const bool perOption =
        q.type == ModuleQuestionType::input || q.type == ModuleQuestionType::matrix;
    const bool anyRequiredOption = std::any_of(q.options.begin(), q.options.end(),
                                               [](const auto& option) { return option.required; });
    // Once an option is marked required, these marks decide and q.required is not consulted. In a
    // matrix with rows 0 and 2 required, a selection in row 0 alone still counts as missing.
    if (perOption && anyRequiredOption) {
        const auto values = m_values.value(question);
        const auto rows = m_matrix.value(question);
        for (int i = 0; i < q.options.size(); ++i) {
            const auto& option = q.options.at(i);
            if (!option.required || option.hidden) {
                continue;
            }
            const bool filled =
                q.type == ModuleQuestionType::input ? !values.value(i).isEmpty() : rows.contains(i);
            if (!filled) {
                return true;
            }
        }
        return false;
    }
    return q.required && !isAnswered(question);
}

// Builds what save() sends. matrix and values are copied whatever the type, while selected is
// filled by type. For matrix and input questions it is derived from the visible keys: with texts
// under 0 and 2 and option 2 hidden, selected is {0}, though values keeps both. An invalid
// position gives a default answer.
ModuleAnswer ModuleAnswerForm::answerFor(int question) const {
    ModuleAnswer out;
    if (!isValid(question)) {
        return out;
    }
    const auto& q = m_questions.at(question);
    const auto visible = [&q](int option) {
        return option >= 0 && option < q.options.size() && !q.options.at(option).hidden;
    };
    out.matrix = m_matrix.value(question);
    out.values = m_values.value(question);
    switch (q.type) {
    case ModuleQuestionType::single:
    case ModuleQuestionType::dropdown:
        if (const auto chosen = singleSelection(question)) {
            out.selected.insert(*chosen);
        }
        break;
    case ModuleQuestionType::multiple:
        out.selected = m_multiple.value(question);
        break;
    case ModuleQuestionType::matrix:
        for (auto it = out.matrix.cbegin(); it != out.matrix.cend(); ++it) {
            if (visible(it.key())) {
                out.selected.insert(it.key());
            }
        }
        break;
    case ModuleQuestionType::input:
        for (auto it = out.values.cbegin(); it != out.values.cend(); ++it) {
            if (visible(it.key())) {
                out.selected.insert(it.key());
            }
        }
        break;
    }
    return out;
}

std::optional<int> ModuleAnswerForm::nextVisible(int after) const {
    for (int i = after + 1; i < m_questions.size(); ++i) {
        if (!isHidden(i)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<int> ModuleAnswerForm::previousVisible(int before) const {
    // The clamp lets before lie past the end; the search then starts at the last question.
    for (int i = std::min(before, int(m_questions.size())) - 1; i >= 0; --i) {
        if (!isHidden(i)) {
            return i;
        }
    }
    return std::nullopt;
}

bool ModuleAnswerForm::canGoPrevious() const {
    return !m_busy && previousVisible(m_current).has_value();
}

bool ModuleAnswerForm::canGoNext() const {
    if (m_busy || !isValid(m_current) || missingRequired(m_current)) {
        return false;
    }
    // With only hidden questions left, Next stays available while this answer is dirty, because
    // saving it may lead to a reload that reveals one of them. The very last question has nothing
    // behind it to reveal.
    return nextVisible(m_current).has_value() || (isDirty(m_current) && !isLast(m_current));
}

// A missing required answer is not tested here; finish() tests it and shows the notice instead.
bool ModuleAnswerForm::canFinish() const {
    if (m_busy || !isValid(m_current) || nextVisible(m_current).has_value()) {
        return false;
    }
    // If only hidden questions follow, the answer must be stored first. With 3 hidden and the
    // last, question 2 offers Next while it is dirty and Finish once it is saved.
    return isLast(m_current) || (isAnswered(m_current) && !isDirty(m_current));
}

// Does not save the question being left; its dirty mark stays for a later save.
void ModuleAnswerForm::moveTo(int question) {
    if (!isValid(question) || isHidden(question)) {
        return;
    }
    m_current = question;
    m_requiredNoticeShown = false;
    emit stateChanged();
}

// An invalid or clean position counts as stored, so callers need not check first. After a failure
// the question stays dirty and can be tried again.
QCoro::Task<bool> ModuleAnswerForm::save(int question) {
    if (!isValid(question) || !isDirty(question)) {
        co_return true;
    }
    bool ok = true;
    if (m_actions.onAnswer) {
        QPointer<ModuleAnswerForm> self(this);
        // Question and answer are copied because setQuestions() may replace the list while the
        // store is awaited, and the action takes them by reference.
        const ModuleQuestion shown = m_questions.at(question);
        const ModuleAnswer answer = answerFor(question);
        const AnswerAction store = m_actions.onAnswer; // outlives this form if it closes
        ok = co_await store(shown, answer);
        if (!self) {
            co_return ok;
        }
    }
    if (ok) {
        m_dirty.erase(question);
        // The service may have re-evaluated its rules for everything after this answer.
        for (const int later : m_answered) {
            // With 0, 1 and 3 answered, saving 1 marks 3 dirty again and leaves 0 alone.
            if (later > question) {
                m_dirty.insert(later);
            }
        }
        emit stateChanged();
    }
    co_return ok;
}

// Saves visible dirty questions in ascending order and goes on after a failure, so one bad save
// does not hold back the rest. m_dirty is searched afresh each round, because save() marks later
// answers and a reload may change the set. start moves past each question tried, so a failed one
// is not repeated and the loop ends.
QCoro::Task<bool> ModuleAnswerForm::saveAllDirty() {
    QPointer<ModuleAnswerForm> self(this);
    bool allStored = true;
    int start = 0;
    for (;;) {
        std::optional<int> next;
        for (const int position : m_dirty) {
            if (position >= start && isValid(position) && !isHidden(position)) {
                next = position;
                break;
            }
        }
        if (!next) {
            break;
        }
        const bool stored = co_await save(*next);
        if (!self) {
            co_return false;
        }
        // Copied so that the callable lives on in this coroutine if the form is destroyed or given
        // another waiter during the wait.
        const Action waitFrame = m_waitFrame;
        co_await waitFrame();
        if (!self) {
            co_return false;
        }
        allStored = allStored && stored;
        start = *next + 1;
    }
    co_return allStored;
}

QCoro::Task<void> ModuleAnswerForm::goToNext() {
    if (m_busy) {
        co_return;
    }
    AwaitGuard guard(this, &ModuleAnswerForm::m_busy, &ModuleAnswerForm::stateChanged);
    const bool stored = co_await save(m_current);
    if (!guard.alive()) {
        co_return;
    }
    if (stored) {
        // Gives a reload caused by the save the chance to arrive, so that the end of the module
        // and the next visible question are judged on the new list.
        const Action waitFrame = m_waitFrame;
        co_await waitFrame();
        if (!guard.alive()) {
            co_return;
        }
    }
    if (stored && terminates()) {
        // terminates() has already checked that onTerminate is set. The copy keeps it alive even
        // if running it closes the form.
        const Action terminate = m_actions.onTerminate;
        co_await terminate();
        co_return;
    }
    guard.done();
    // After a failed save the user stays on this question, which is still dirty.
    if (stored) {
        if (const auto next = nextVisible(m_current)) {
            m_current = *next;
            m_requiredNoticeShown = false;
        }
    }
    emit stateChanged();
}

QCoro::Task<void> ModuleAnswerForm::goToPrevious() {
    if (m_busy) {
        co_return;
    }
    AwaitGuard guard(this, &ModuleAnswerForm::m_busy, &ModuleAnswerForm::stateChanged);
    co_await save(m_current); // leaving anyway; a failed save stays dirty for later
    if (!guard.alive()) {
        co_return;
    }
    guard.done();
    if (const auto previous = previousVisible(m_current)) {
        m_current = *previous;
        m_requiredNoticeShown = false;
    }
    emit stateChanged();
}

QCoro::Task<void> ModuleAnswerForm::handleBack() {
    if (m_busy) {
        co_return;
    }
    {
        AwaitGuard guard(this, &ModuleAnswerForm::m_busy, &ModuleAnswerForm::stateChanged);
        // The result is ignored on purpose of the flow: going back is carried out even if some
        // answers could not be stored.
        co_await saveAllDirty();
        if (!guard.alive()) {
            co_return;
        }
    } // idle again before leaving
    if (m_actions.onBack) {
        const Action back = m_actions.onBack;
        co_await back();
    }
}

QCoro::Task<void> ModuleAnswerForm::finish() {
    if (m_busy) {
        co_return;
    }
    // Only the current question is checked; the test comes before saving, so nothing is sent while
    // its required answer is missing.
    if (missingRequired(m_current)) {
        m_requiredNoticeShown = true;
        emit stateChanged();
        co_return;
    }
    AwaitGuard guard(this, &ModuleAnswerForm::m_busy, &ModuleAnswerForm::stateChanged);
    const bool stored = co_await saveAllDirty();
    if (guard.alive() && stored) {
        // Chosen after the saves, since a reload during them may have changed
        // m_terminatesPrematurely. If a save failed, neither action runs and the form stays open.
        // Unlike in handleBack(), the guard stays in scope while the action runs.
        const Action next = terminates() ? m_actions.onTerminate : m_actions.onFinish;
        if (next) {
            co_await next();
        }
    }
}

} // namespace ostrel::survey
