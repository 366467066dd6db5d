/*
 * Decides how the wave and module lists behave: which waves are shown, which state a card is in,
 * which modules can be entered and how far a wave has progressed. The functions hold no state and
 * work from the arguments passed in. moduleCardState() is the base for module cards:
 * firstOpenModule() and the modified warning build on it, and moduleAccess() in turn builds on
 * firstOpenModule().
 */
#include "ostrel_core/survey/survey_lists.h"

#include <algorithm>

namespace ostrel::survey {

QString questionnaireStatusName(QuestionnaireStatus status) {
    switch (status) {
    case QuestionnaireStatus::pending:
        return QStringLiteral("pending");
    case QuestionnaireStatus::completed:
        return QStringLiteral("completed");
    case QuestionnaireStatus::expired:
        return QStringLiteral("expired");
    case QuestionnaireStatus::notApplicable:
        return QStringLiteral("notApplicable");
    }
    // Reached only for a value outside the enum, which then reads as pending.
    return QStringLiteral("pending");
}

QList<QuestionnaireSummary> visibleWaves(const QList<QuestionnaireSummary>& waves,
                                         bool hideExpired) {
    if (!hideExpired) {
        return waves;
    }
    QList<QuestionnaireSummary> shown;
    for (const QuestionnaireSummary& wave : waves) {
        // The flag, not the status: a wave that is both expired and not applicable is expired.
        if (!wave.expired) {
            shown.append(wave);
        }
    }
    return shown;
}

bool waveOpenable(const QuestionnaireSummary& wave) {
    return wave.status() == QuestionnaireStatus::pending;
}

bool waveRewardEarned(const QuestionnaireSummary& wave) {
    return wave.status() == QuestionnaireStatus::completed;
}

bool waveShowsModifiedWarning(const QuestionnaireSummary& wave) {
    return wave.hasModifiedQuestions && wave.status() == QuestionnaireStatus::pending;
}

ModuleCardState moduleCardState(const QuestionnaireModuleSummary& module) {
    if (module.excluded) {
        return ModuleCardState::excluded;
    }
    return module.completed ? ModuleCardState::completed : ModuleCardState::pending;
}

QString moduleCardStateName(ModuleCardState state) {
    switch (state) {
    case ModuleCardState::excluded:
        return QStringLiteral("excluded");
    case ModuleCardState::completed:
        return QStringLiteral("completed");
    case ModuleCardState::pending:
        return QStringLiteral("pending");
    }
    return QStringLiteral("pending");
}

bool moduleShowsModifiedWarning(const QuestionnaireModuleSummary& module) {
    return module.hasModifiedQuestions && moduleCardState(module) == ModuleCardState::pending;
}

int firstOpenModule(const QList<QuestionnaireModuleSummary>& modules) {
    for (int i = 0; i < modules.size(); ++i) {
        if (moduleCardState(modules.at(i)) == ModuleCardState::pending) {
            return i;
        }
    }
    return -1;
}

QList<bool> moduleAccess(const QList<QuestionnaireModuleSummary>& modules) {
    const int firstOpen = firstOpenModule(modules);
    QList<bool> access;
    access.reserve(modules.size());
    for (int i = 0; i < modules.size(); ++i) {
        const QuestionnaireModuleSummary& module = modules.at(i);
        // If no module is open, firstOpen is -1 and matches no index. For completed, pending,
        // pending with accessible unset, the result is false, true, false; an accessible of true
        // on the first would enable it as well, even though it is completed.
        access.append(!module.excluded && module.accessible.value_or(i == firstOpen));
    }
    return access;
}

WaveProgress waveProgress(const QList<QuestionnaireModuleSummary>& modules) {
    WaveProgress progress;
    progress.total = int(modules.size());
    for (const QuestionnaireModuleSummary& module : modules) {
        // The bool adds 0 or 1, so a module that is both completed and excluded counts once.
        progress.done += module.completed || module.excluded;
    }
    return progress;
}

std::optional<qint64> waveIdFromRoute(const QString& parameter) {
    // Digits only, with an optional minus: QString would also take blanks around them.
    const QStringView digits = QStringView(parameter).mid(parameter.startsWith(u'-') ? 1 : 0);
    // all_of() is true for an empty range, so "" and a lone "-" get their own test.
    if (digits.isEmpty() ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); })) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 id = parameter.toLongLong(&ok, 10);
    // Digits alone do not guarantee a fit: "99999999999999999999" passes the test above but
    // overflows 64 bits, which gives none.
    if (!ok) {
        return std::nullopt;
    }
    return id;
}

} // namespace ostrel::survey
