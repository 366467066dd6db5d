#pragma once

// The pager's numbers: which page buttons show, where "go to page" lands, which page sizes are
// offered and which arrows work.

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace ostrel {

// A page button, or the "···" between the run of pages and the last page.
struct PageItem {
    int page = 0; // 0 for the ellipsis
    bool isEllipsis() const { return page == 0; }

    bool operator==(const PageItem&) const = default;
};

inline constexpr QStringView pageEllipsis = u"\u00B7\u00B7\u00B7";

// Pages around the current one: 7 buttons on expanded layouts, else 3.
int pageItemWindow(bool expanded);

// No items when count < 1. From the current page (clamped to 1..count) a run of window - 1
// pages, "···" and the last page while the rest does not fit; else the last `window` pages.
QList<PageItem> buildPageItems(int window, int current, int count);

// The typed go-to text as a page number: the trimmed text as an integer, none when it is not
// one. Numbers too large for an int read as INT_MAX so that they still clamp to the last page.
std::optional<int> parseGoToPage(const QString& text);

// The page a go-to lands on (clamped to 1..max(totalPages, 1)); none when that is the current
// page, so nothing is reported.
std::optional<int> goToPage(int requested, int current, int totalPages);

struct PagerNavigation {
    bool first = false;
    bool previous = false;
    bool next = false;
    bool last = false;

    bool operator==(const PagerNavigation&) const = default;
};
PagerNavigation pagerNavigation(int current, int totalPages);

// The page sizes offered: sorted, distinct, without those larger than the total count unless it
// is the smallest option or a size this pager has shown. Fed every page size it shows.
class PageSizeOptions {
public:
    explicit PageSizeOptions(QList<int> options);

    void noteShown(int pageSize);
    QList<int> visible(int totalCount) const;

private:
    QList<int> m_options; // sorted, distinct
    QSet<int> m_shown;
};

} // namespace ostrel
