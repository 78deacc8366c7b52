// Any command line of karvex-filter: the input's zero bytes separate the arguments.
#include "FuzzSupport.h"

#include "filter/FilterOptions.h"

namespace {

constexpr size_t kMaxArguments = 64;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using karvex::tools::FilterOptions;
    // Starting with one empty string keeps back() valid and gives an argument count of 1 for empty
    // input.
    std::vector<std::string> arguments(1);
    // The limit is tested before each byte, so the list can reach 65 strings; the 64th zero byte
    // ends the split and the remaining input is ignored.
    for (size_t i = 0; i < size && arguments.size() <= kMaxArguments; ++i) {
        if (data[i] == 0) {
            arguments.emplace_back();
        } else {
            arguments.back() += static_cast<char>(data[i]);
        }
    }
    std::vector<const char*> argv;
    // The pointers refer into arguments, so they are taken only once it has stopped growing; a
    // reallocation would invalidate them.
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    FilterOptions options;
    std::string error;
    if (!FilterOptions::parse(static_cast<int>(argv.size()), argv.data(), "/luts", options,
                              error)) {
        karvex::fuzz::check(!error.empty(), "a refused command line is explained");
    }
    return 0;
}
