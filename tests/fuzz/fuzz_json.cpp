// The headless driver's reader of the single-step vector files: parsed,
// then every number read as the runners read it.
#include <string>

#include "fuzz_common.h"
#include "json.h"

namespace {

long long walk(const JsonValue& v, int depth) {
    long long sum = v.kind == JsonValue::Number ? v.as_int() : 0;
    if (depth > 64) return sum;
    for (const JsonValue& item : v.items) sum += walk(item, depth + 1);
    for (const auto& member : v.members) sum += walk(member.second, depth + 1);
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    JsonValue v;
    std::string error;
    if (json_parse(std::string(reinterpret_cast<const char*>(data), size), &v, &error)) {
        volatile long long sum = walk(v, 0);
        (void)sum;
    }
    return 0;
}
