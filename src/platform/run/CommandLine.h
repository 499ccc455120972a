#pragma once
// The program's options as a table: each option has a name, an optional value and a handler
// that checks and stores the value. The program registers its own options and its game's in one
// table, so "--help" lists them all.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

class CommandLine {
public:
    // Returns false with a message in error when the value is not acceptable.
    using Handler = std::function<bool(const std::string& value, std::string& error)>;

    // valueName empty: a flag without a value. Otherwise "--name VALUE" or "--name=VALUE".
    void add(const std::string& name, const std::string& valueName, const std::string& help, Handler handler);
    bool has(const std::string& name) const;

    // Applies every argument in order. False at the first bad one, with a message naming it.
    bool parse(int argc, const char* const* argv, std::string& error) const;
    std::string helpText(const std::string& program) const;

private:
    struct Option {
        std::string name, valueName, help;
        Handler handler;
    };
    const Option* find(const std::string& name) const;
    std::vector<Option> options;
};

// Value checks shared by the options.
constexpr int kMinFrameSide = 1;
constexpr int kMaxFrameSide = 16384;
bool parseFrameSize(const std::string& text, int& width, int& height, std::string* why = nullptr);
bool parseUnsigned32(const std::string& text, uint32_t& value);

} // namespace platform
