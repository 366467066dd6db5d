/*
 * Builds one API client per access token, its options filled from that token and the current
 * language.
 */
#include "ostrel_app/core/locale_aware_api_client.h"

#include "ostrel_app/features/settings/locale_notifier.h"

const ProviderFamily<std::shared_ptr<ostrel::ApiClient>, std::optional<QString>>
    localeAwareApiClientProvider(QStringLiteral("localeAwareApiClientProvider"),
                                 [](Ref ref, std::optional<QString> accessToken) {
                                     ostrel::ApiClientOptions options;
                                     options.accessToken = std::move(accessToken);
                                     // Watched rather than read: a plain read would leave the old
                                     // language in a client already built.
                                     options.languageCode = ref.watch(appLanguageCodeProvider);
                                     return std::make_shared<ostrel::ApiClient>(options);
                                 });
