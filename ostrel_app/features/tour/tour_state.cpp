/*
 * Remembers which guided tours were seen and which one is running. The seen set is loaded from one
 * boolean preference per kind and written through by markSeen, while the active tour lives in
 * memory only and is gone after a restart.
 */
#include "ostrel_app/features/tour/tour_state.h"

#include "ostrel_app/features/settings/shared_preferences.h"

namespace {
// A new kind must be added here as well as to the key switch, or its stored flag is not read back
// at the next start.
constexpr TourKind kKinds[] = {TourKind::questionnaires, TourKind::analysis, TourKind::rewards};

std::set<TourKind> storedSeen(QSettings& preferences) {
    std::set<TourKind> seen;
    for (const TourKind kind : kKinds) {
        if (preferences.value(tourSeenKey(kind)).toBool()) {
            seen.insert(kind);
        }
    }
    return seen;
}
} // namespace

QString tourSeenKey(TourKind kind) {
    switch (kind) {
    case TourKind::questionnaires:
        return QStringLiteral("tour.questionnaires.seen");
    case TourKind::analysis:
        return QStringLiteral("tour.analysis.seen");
    case TourKind::rewards:
        return QStringLiteral("tour.rewards.seen");
    }
    return {};
}

TourSeenNotifier::TourSeenNotifier(std::shared_ptr<QSettings> preferences)
    : StateNotifier(storedSeen(*preferences))
    , m_preferences(std::move(preferences)) {}

void TourSeenNotifier::markSeen(TourKind kind) {
    // Works on a copy, so the change goes through setState. Marking a kind twice leaves the set as
    // it was.
    auto next = state();
    next.insert(kind);
    setState(std::move(next));
    m_preferences->setValue(tourSeenKey(kind), true);
    m_preferences->sync();
}

const NotifierProvider<TourSeenNotifier> tourSeenProvider(
    QStringLiteral("tourSeenProvider"),
    [](Ref ref) {
        return std::make_unique<TourSeenNotifier>(ref.watch(sharedPreferencesProvider));
    },
    Lifetime::KeepAlive);

const NotifierProvider<ActiveTourNotifier> activeTourProvider(
    QStringLiteral("activeTourProvider"),
    [](Ref) { return std::make_unique<ActiveTourNotifier>(); }, Lifetime::KeepAlive);
