/*
 * Converts a profile to and from JSON object members through forEachMember, which hands each
 * member to one lambda for texts and one for numbers. Writing can emit either member order;
 * reading looks members up by name, so their order in the incoming object does not matter.
 */
#include "online/protocol/UserProfile.h"

#include <rapidjson/document.h>

#include <string_view>

#include "online/protocol/OutsideText.h"
#include "online/protocol/Utf8.h"

namespace protocol {

void writeUserMembers(json::Writer& w, const UserProfile& p, MemberOrder order) {
    forEachMember(
        p, order,
        [&w](const char* key, const std::string& value, size_t) {
            w.Key(key);
            json::writeString(w, value);
        },
        [&w](const char* key, int value) {
            w.Key(key);
            w.Int(value);
        });
}

bool readUserMembers(const rapidjson::Value& obj, UserProfile& p, TextCheck check, std::string& fault) {
    bool ok = true;
    // forEachMember has no way to stop early, so the first failure clears ok and the later
    // callbacks return at once, which keeps the first fault.
    const auto fail = [&](const char* key, const char* what) {
        fault = std::string("\"") + key + "\" " + what;
        ok = false;
    };
    forEachMember(
        p, MemberOrder::Registration,
        [&](const char* key, std::string& out, size_t maxBytes) {
            if (!ok) return;
            auto it = obj.FindMember(key);
            if (it == obj.MemberEnd() || !it->value.IsString()) return fail(key, "must be a string");
            std::string_view s(it->value.GetString(), it->value.GetStringLength());
            if (check == TextCheck::Bounded) {
                // The limit is inclusive and counts bytes: a 64-byte name passes, 65 bytes fail.
                if (s.size() > maxBytes) return fail(key, "is too long");
                if (!isValidUtf8(s)) return fail(key, "is not UTF-8");
            }
            out.assign(s);
            if (check == TextCheck::Cleaned) out = cleanOutsideText(out, maxBytes);
        },
        [&](const char* key, int& out) {
            if (!ok) return;
            auto it = obj.FindMember(key);
            if (it == obj.MemberEnd() || !it->value.IsInt()) return fail(key, "must be an integer");
            out = it->value.GetInt();
            // Only the counters have a range: wins of 1000000 pass and 1000001 fail, while avatar
            // may be negative, as its default -1 is.
            const bool counter = std::string_view(key) == "wins" || std::string_view(key) == "losses";
            if (check == TextCheck::Bounded && counter && (out < 0 || out > kMaxCounter)) return fail(key, "is out of range");
        });
    return ok;
}

}  // namespace protocol
