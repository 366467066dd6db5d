#pragma once

#include "ostrel_app/core/providers/provider.h"

#include <QSettings>
#include <QString>

#include <memory>
#include <optional>
#include <set>

// The three pages with a guided tour, in the order their "seen" flags are read.
enum class TourKind { questionnaires, analysis, rewards };

// The preference key of a kind's "seen" flag ("tour.analysis.seen", ...).
QString tourSeenKey(TourKind kind);

// The kinds whose tour the user has seen, kept in the preferences.
class TourSeenNotifier : public StateNotifier<std::set<TourKind>> {
public:
    explicit TourSeenNotifier(std::shared_ptr<QSettings> preferences);

    bool isSeen(TourKind kind) const { return state().count(kind) > 0; }
    void markSeen(TourKind kind);

private:
    std::shared_ptr<QSettings> m_preferences;
};

extern const NotifierProvider<TourSeenNotifier> tourSeenProvider;

// The tour that runs now, if any; pages show their tour data while it is theirs.
class ActiveTourNotifier : public StateNotifier<std::optional<TourKind>> {
public:
    ActiveTourNotifier()
        : StateNotifier(std::nullopt) {}

    void set(std::optional<TourKind> kind) { setState(kind); }
};

extern const NotifierProvider<ActiveTourNotifier> activeTourProvider;
