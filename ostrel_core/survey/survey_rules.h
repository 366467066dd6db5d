#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace ostrel::survey {

// Chosen option numbers per question internalId, in the order they were collected.
using SelectedOptions = QHash<QString, QList<qint64>>;

// Replaces every "$[reference;1=text;2=other]" with the text of the first chosen option of the
// referenced question that the map names, or with all texts joined by " / " when none is chosen.
// A placeholder with no usable map entry stays as written.
QString resolvePlaceholders(const QString& text, const SelectedOptions& selectedOptions);

} // namespace ostrel::survey
