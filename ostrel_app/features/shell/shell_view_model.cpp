#include "ostrel_app/features/shell/shell_view_model.h"

#include "ostrel_app/features/scheduled_analysis/schedule_providers.h"

ShellViewModel::ShellViewModel(QObject* parent)
    : ViewModel(parent) {}

void ShellViewModel::attach(ProviderContainer&) {
    watch(scheduledAnalysisCheckerProvider, [](const auto&) {});
}
