#pragma once

#include <QDateTime>
#include <QFont>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace ostrel::ui {

// What the question controls ask of C++ (`QuestionControls` in QML): the matrix table's
// geometry and the stored date form. Stateless.
class QuestionControls : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Measures the headings in `font` and answers {diagonal, columnWidth, headerHeight,
    // extraRoom, rowTextWidth, tableWidth, scrolls, headings: [{width, height}]}, the sizes
    // being those of the diagonal layout.
    Q_INVOKABLE QVariantMap matrixLayout(const QStringList& headings, const QFont& font,
                                         qreal availableWidth) const;

    // A stored "yyyy-MM-dd" value as a local date (a Date at midnight), undefined when it does
    // not read as a date.
    Q_INVOKABLE QVariant parseDate(const QString& text) const;
    // A picked date as it is stored; "" for an invalid one.
    Q_INVOKABLE QString formatDate(const QDateTime& date) const;
};

} // namespace ostrel::ui
