// The agent's replies (health, analyses, scan results, device and network facts), the service's
// analysis history, the learnt scan priors kept in the preferences, and the agent's time and
// enumeration texts: no input crashes, leaks or reaches undefined behaviour.
#include "ostrel_core/agent/agent_contracts.h"
#include "ostrel_core/agent/agent_enums.h"
#include "ostrel_core/agent/analysis_state.h"
#include "ostrel_core/fuzz/fuzz_input.h"
#include "ostrel_core/scan_eta/scan_run_priors.h"

namespace {

using namespace ostrel;
using fuzz::check;

// Nothing is caught here, so any exception from the decoder ends the run. The check asks that
// writing the capabilities and reading them back gives an equal value.
void readHealth(const json::Json& value) {
    const auto health = AgentHealth::fromJson(value);
    const auto& capabilities = health.capabilities;
    (void)capabilities.canRunFullAnalysis();
    (void)capabilities.clamav();
    check(AgentCapabilities::fromJson(capabilities.toJson()) == capabilities);
}

// Only AgentDecodeError counts as a proper refusal; any other exception escapes and ends the run.
void readAnalysis(const json::Json& value) {
    try {
        const auto analysis = AgentAnalysisResult::fromJson(value, fuzz::fixedNow());
        (void)analysis.toScanResult();
        (void)analysis.observables.totalCount();
        for (const auto& tool : analysis.securityTools) {
            (void)tool.toJson();
        }
        if (analysis.scanResult) {
            (void)analysis.scanResult->totalBytesLabel();
        }
    } catch (const AgentDecodeError&) {
        // the one refusal the reader documents
    }
}

void readScan(const json::Json& value) {
    const auto scan = AgentScanResult::fromJson(value, fuzz::fixedNow());
    (void)scan.toScanResult();
    (void)scan.totalBytesLabel();
    for (const auto& hash : scan.fileHashes) {
        // Must stay within 0..999, the part below a millisecond, which is the finest step a
        // QDateTime holds.
        check(hash.modifiedAtMicros >= 0 && hash.modifiedAtMicros < 1000);
    }
}

// All three decoders get the same value, so each also meets replies shaped for the others. They
// only have to return.
void readDevice(const json::Json& value) {
    (void)BundleStatus::fromJson(value);
    (void)AgentDeviceInfo::fromJson(value);
    (void)AgentNetworkInfo::fromJson(value);
}

void readHistory(const json::Json& value) {
    try {
        const auto page = AnalysisStatePage::fromResponse(value);
        for (const auto& item : page.items) {
            (void)statusLabel(item.scanStatus());
        }
        (void)page.asAnalysisResults();
    } catch (const AnalysisStateFormatError&) {
    }
}

// Nullopt is the refusal here, not an exception. The final check compares optionals, so priors
// that cannot be read back from their own JSON fail it too.
void readPriors(const json::Json& value) {
    const auto priors = ScanRunPriors::fromJson(value);
    if (!priors) {
        return;
    }
    (void)priors->order();
    (void)ScanRunPriors::defaults().mergedWith(*priors).toJson();
    check(ScanRunPriors::fromJson(priors->toJson()) == priors);
}

void readTexts(const QString& text) {
    if (const auto precise = json::parsePreciseIsoDateTime(text)) {
        check(precise->micros >= 0 && precise->micros < 1000);
        check(precise->time.isValid());
    }
    (void)json::parseIsoDateTime(text);
    const std::optional<QString> optional = text;
    // Compares statuses, not texts, so a text that falls back to some status passes as long as
    // that status survives being written and read again.
    check(scanStatusFromString(toWireString(scanStatusFromString(optional))) ==
          scanStatusFromString(optional));
    (void)agentRunStatusFromString(optional);
    (void)analysisTypeFromString(optional);
    (void)analysisPeriodicityFromString(optional);
    // Stricter than the status check: an accepted phase text must be exactly the one written back,
    // so no alias or other letter case may be accepted.
    if (const auto phase = scanRunPhaseFromString(text)) {
        check(toWireString(*phase) == text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The 7 covers selectors 0 to 5 for the JSON readers below and 6 for plain text, and has to
    // grow with them. First byte '6' picks 6, and '7' wraps round to 0.
    const auto input = fuzz::split(data, size, 7);
    if (!input) {
        return 0;
    }
    // Comes before the JSON parse because this body is raw text, and most texts would be dropped
    // there as unparsable.
    if (input->selector == 6) {
        readTexts(fuzz::text(input->body));
        return 0;
    }
    const auto value = fuzz::parseJson(input->body);
    if (!value) {
        return 0;
    }
    switch (input->selector) {
    case 0:
        readHealth(*value);
        break;
    case 1:
        readAnalysis(*value);
        break;
    case 2:
        readScan(*value);
        break;
    case 3:
        readDevice(*value);
        break;
    case 4:
        readHistory(*value);
        break;
    case 5:
        readPriors(*value);
        break;
    }
    return 0;
}
