/*
 * Matches the program's arguments against a table of registered options and hands each value to
 * the handler that stores it. The table has to be filled through add before parse or helpText,
 * since both read what it holds at that moment. A handler's refusal comes back from parse as a
 * message with the option's name and the bad text. The two free functions are strict value checks
 * for such handlers: plain digits, without signs or spaces.
 */
#include "platform/run/CommandLine.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace platform {

// Names are not checked for duplicates: find returns the first match, so a second option of the
// same name appears in the help but its handler is not reached.
void CommandLine::add(const std::string& name, const std::string& valueName, const std::string& help,
                      Handler handler) {
    options.push_back({name, valueName, help, std::move(handler)});
}

bool CommandLine::has(const std::string& name) const { return find(name) != nullptr; }

const CommandLine::Option* CommandLine::find(const std::string& name) const {
    for (const Option& o : options)
        if (o.name == name) return &o;
    return nullptr;
}

// Handlers run as the arguments are met, so those before a bad one have already taken effect when
// this returns false.
bool CommandLine::parse(int argc, const char* const* argv, std::string& error) const {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool inlineValue = false;
        if (arg.rfind("--", 0) != 0) {
            error = "unexpected argument '" + arg + "' (options start with --; see --help)";
            return false;
        }
        // The first '=' splits, so --name=a=b gives the value a=b.
        auto eq = arg.find('=');
        if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        const Option* o = find(arg);
        if (!o) {
            error = "unknown option '" + arg + "' (see --help)";
            return false;
        }
        if (o->valueName.empty()) {
            if (inlineValue) {
                error = "option " + arg + " takes no value";
                return false;
            }
        } else if (!inlineValue) {
            if (i + 1 >= argc) {
                error = "option " + arg + " needs a value: " + arg + " " + o->valueName;
                return false;
            }
            value = argv[++i];
            // "--match --size 450x800": the value was forgotten, and the next option is not it.
            if (value.rfind("--", 0) == 0 && find(value.substr(0, value.find('=')))) {
                error = "option " + arg + " needs a value: " + arg + " " + o->valueName + " (got the option " +
                        value + ")";
                return false;
            }
        }
        std::string why;
        // A flag's handler gets an empty value; an option without a handler is accepted and
        // ignored.
        if (o->handler && !o->handler(value, why)) {
            error = "bad value '" + value + "' for " + arg + (why.empty() ? "" : ": " + why);
            return false;
        }
    }
    return true;
}

std::string CommandLine::helpText(const std::string& program) const {
    std::string out = "Usage: " + program + " [options]\n\nOptions:\n";
    for (const Option& o : options) {
        std::string left = "  " + o.name + (o.valueName.empty() ? "" : " " + o.valueName);
        if (left.size() < 24) left.resize(24, ' ');
        else left += "\n" + std::string(24, ' ');
        out += left + o.help + "\n";
    }
    return out;
}

bool parseFrameSize(const std::string& text, int& width, int& height, std::string* why) {
    auto fail = [why](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    const auto x = text.find_first_of("xX");
    const auto digits = [](const std::string& s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
    };
    if (x == std::string::npos || !digits(text.substr(0, x)) || !digits(text.substr(x + 1)))
        return fail("expected WIDTHxHEIGHT, e.g. 450x800");
    const auto number = [](const std::string& s, int& out) {
        // Five digits are enough for 16384 and keep atoi from overflowing: 00450 passes, 000450
        // does not.
        if (s.size() > 5) return false;
        out = std::atoi(s.c_str());
        return out >= kMinFrameSide && out <= kMaxFrameSide;
    };
    if (!number(text.substr(0, x), width) || !number(text.substr(x + 1), height))
        return fail("width and height must each be 1 to 16384 pixels");
    return true;
}

bool parseUnsigned32(const std::string& text, uint32_t& value) {
    // The digit check also keeps out a minus sign, which strtoull would accept and wrap around.
    // Ten digits can still be too many: 4294967295 passes, 4294967296 is caught below.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 10) return false;
    errno = 0;
    unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0 || v > 0xffffffffull) return false;
    value = uint32_t(v);
    return true;
}

} // namespace platform
