#pragma once

// Display formats shared by the analysis screens. Language-neutral: the same text in every
// language.

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <chrono>

namespace ostrel {

using MicrosecondTime = std::chrono::sys_time<std::chrono::microseconds>;

// "2025-03-05T14:03:07.123" in `zone`, no zone suffix; three more digits when the instant has
// microseconds ("…07.123456"). An invalid time gives ""; an invalid zone means the process's.
QString formatLocalIsoDateTime(const QDateTime& time,
                               const QTimeZone& zone = QTimeZone::systemTimeZone());
// The same with the microseconds below the time's millisecond (0..999) that a reader kept.
QString formatLocalIsoDateTime(const QDateTime& time, int micros,
                               const QTimeZone& zone = QTimeZone::systemTimeZone());
// The same for an instant that keeps its microseconds (QDateTime stops at milliseconds).
QString formatLocalIsoDateTime(MicrosecondTime time,
                               const QTimeZone& zone = QTimeZone::systemTimeZone());

// "59s", "1m 1s", "125m 0s": whole minutes and the seconds left, no hours. Negative durations
// read "0s".
QString formatDuration(std::chrono::milliseconds duration);

// The first 8 characters of a longer id, else the id.
QString shortId(const QString& id);

} // namespace ostrel
