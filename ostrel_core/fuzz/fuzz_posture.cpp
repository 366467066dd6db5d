// The two large trees of an analysis answer, the system posture and the deep app inventory: no
// input crashes, leaks or reaches undefined behaviour; a non-numeric real number is the only
// refusal.
#include "ostrel_core/agent/deep_app_inventory.h"
#include "ostrel_core/fuzz/fuzz_input.h"
#include "ostrel_core/posture/system_security_posture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ostrel;
    const auto input = fuzz::split(data, size, 2);
    if (!input) {
        return 0;
    }
    const auto value = fuzz::parseJson(input->body);
    if (!value) {
        return 0;
    }
    try {
        if (input->selector == 0) {
            (void)SystemSecurityPosture::fromMap(*value);
        } else {
            (void)DeepAppInventoryResult::fromMap(*value);
        }
    } catch (const AgentDecodeError&) {
        // the one refusal the readers document
    }
    return 0;
}
