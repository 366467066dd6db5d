/*
 * Computes the pager's contents from page numbers alone. Typed text passes through parseGoToPage
 * and then goToPage, which clamps it. Only PageSizeOptions keeps state: a size given to noteShown
 * stays on offer even when the total shrinks.
 */
#include "ostrel_core/dashboard/pagination.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>

namespace ostrel {

int pageItemWindow(bool expanded) {
    return expanded ? 7 : 3;
}

QList<PageItem> buildPageItems(int window, int current, int count) {
    QList<PageItem> items;
    if (count < 1) {
        return items;
    }
    window = std::max(window, 1);
    const int page = std::clamp(current, 1, count);
    // With window 7 and 20 pages, page 1 gives 1 to 6, the ellipsis and 20; from page 14 on, the
    // last seven pages, 14 to 20, show.
    if (window < count - page + 1) {
        for (int n = page; n <= page + window - 2; ++n) {
            items.append(PageItem{n});
        }
        items.append(PageItem{});
        items.append(PageItem{count});
        return items;
    }
    for (int n = std::max(count - window + 1, 1); n <= count; ++n) {
        items.append(PageItem{n});
    }
    return items;
}

std::optional<int> parseGoToPage(const QString& text) {
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    // The pattern separates non-numbers from numbers too large for an int, since toInt fails for
    // both.
    if (!integer.match(trimmed).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const int value = trimmed.toInt(&ok);
    if (ok) {
        return value;
    }
    return trimmed.startsWith(QLatin1Char('-')) ? INT_MIN : INT_MAX;
}

std::optional<int> goToPage(int requested, int current, int totalPages) {
    // The inner max keeps the bounds in order when totalPages is 0, as std::clamp requires.
    const int page = std::clamp(requested, 1, std::max(totalPages, 1));
    if (page == current) {
        return std::nullopt;
    }
    return page;
}

PagerNavigation pagerNavigation(int current, int totalPages) {
    return {current > 1, current > 1, current < totalPages, current < totalPages};
}

PageSizeOptions::PageSizeOptions(QList<int> options)
    : m_options(std::move(options)) {
    // Sorting comes first because std::unique drops only neighbouring duplicates, and visible
    // relies on the smallest option being at index 0.
    std::sort(m_options.begin(), m_options.end());
    m_options.erase(std::unique(m_options.begin(), m_options.end()), m_options.end());
}

void PageSizeOptions::noteShown(int pageSize) {
    m_shown.insert(pageSize);
}

QList<int> PageSizeOptions::visible(int totalCount) const {
    QList<int> shown;
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        const int option = m_options[i];
        // With options 10, 20 and 50 and a total of 15, only 10 shows, unless 20 or 50 was noted
        // earlier.
        if (option > totalCount && i != 0 && !m_shown.contains(option)) {
            continue;
        }
        shown.append(option);
    }
    return shown;
}

} // namespace ostrel
