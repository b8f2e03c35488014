/*
 * Keeps the configuration text and the endpoint table in variables for the whole process, guarded
 * by one mutex. The testing setters write them, and the program's lookups read them, so a value
 * set on one thread is seen on another.
 */
#include "helpers/test_configuration.h"

#include <map>
#include <mutex>

#include "app/common/carried_configuration.h"

namespace qinglan {
namespace {
std::mutex mutex;
Text configurationText;
// std::less<> lets find take the string_view directly, without building a std::string.
std::map<std::string, std::string, std::less<>> endpoints;
}  // namespace

Text EmbeddedConfigurationText() {
    std::lock_guard lock(mutex);
    return configurationText;
}

std::string EndpointAddress(std::string_view name) {
    std::lock_guard lock(mutex);
    auto it = endpoints.find(name);
    // A name that was never set gives an empty address.
    return it == endpoints.end() ? std::string() : it->second;
}

namespace testing {
void SetConfigurationText(const Text& gbkText) {
    std::lock_guard lock(mutex);
    configurationText = gbkText;
}
void SetEndpoint(const std::string& name, const std::string& address) {
    std::lock_guard lock(mutex);
    endpoints[name] = address;
}
void ClearEndpoints() {
    std::lock_guard lock(mutex);
    endpoints.clear();
}
}  // namespace testing
}  // namespace qinglan
