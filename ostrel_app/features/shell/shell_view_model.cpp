/*
 * Keeps a watch on the scheduled-analysis checker and reduces window visibility changes to one
 * signal for each return to view.
 */
#include "ostrel_app/features/shell/shell_view_model.h"

#include "ostrel_app/features/scheduled_analysis/schedule_providers.h"

#include <QWindow>

ShellViewModel::ShellViewModel(QObject* parent)
    : ViewModel(parent) {}

void ShellViewModel::attach(ProviderContainer&) {
    watch(scheduledAnalysisCheckerProvider, [](const auto&) {});
}

void ShellViewModel::windowVisibilityChanged(int visibility) {
    const bool shown = visibility != QWindow::Hidden && visibility != QWindow::Minimized;
    // Minimised to maximised signals once; maximised to windowed then signals nothing, as the flag
    // is already set.
    if (shown && !m_windowShown) {
        m_windowShown = true;
        emit windowShownAgain();
    } else if (!shown) {
        m_windowShown = false;
    }
}
