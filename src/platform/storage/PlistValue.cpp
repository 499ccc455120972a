/*
 * Reads, edits and compares nodes of a property-list tree. The type tag decides which field
 * counts, and a reader returns the caller's fallback when the value does not convert. push_back
 * and operator[] replace a node of the wrong type, while find and erase leave it as it is.
 */
#include "platform/storage/PlistValue.h"

#include <climits>
#include <cstdlib>

namespace platform {

std::string PlistValue::asString(const std::string& fallback) const {
    switch (type) {
    case Type::String: return text;
    case Type::Integer: return std::to_string(integer);
    default: return fallback;
    }
}

long long PlistValue::asInteger(long long fallback) const {
    switch (type) {
    case Type::Integer: return integer;
    // Casting a double outside the range of long long is undefined, so the bounds sit just inside
    // it. NaN fails both comparisons and gives the fallback; 2.9 becomes 2.
    case Type::Real: return (real >= -9.2e18 && real <= 9.2e18) ? static_cast<long long>(real) : fallback;
    case Type::Boolean: return boolean ? 1 : 0;
    case Type::String: {
        char* end = nullptr;
        long long v = std::strtoll(text.c_str(), &end, 10);
        // The whole text must be used up: "12" gives 12, "12x" the fallback. Empty text also ends
        // at '\0', hence its own test.
        return (!text.empty() && end && *end == '\0') ? v : fallback;
    }
    default: return fallback;
    }
}

int PlistValue::asInt(int fallback) const {
    long long v = asInteger(fallback);
    // 3000000000 gives the fallback instead of wrapping.
    return (v < INT_MIN || v > INT_MAX) ? fallback : int(v);
}

double PlistValue::asReal(double fallback) const {
    switch (type) {
    case Type::Real: return real;
    case Type::Integer: return double(integer);
    default: return fallback;
    }
}

bool PlistValue::asBool(bool fallback) const {
    switch (type) {
    case Type::Boolean: return boolean;
    case Type::Integer: return integer != 0;
    default: return fallback;
    }
}

size_t PlistValue::size() const {
    if (type == Type::Array) return array.size();
    if (type == Type::Dict) return dict.size();
    return 0;
}

void PlistValue::push_back(PlistValue v) {
    // Whatever a non-array held is lost here.
    if (type != Type::Array) *this = makeArray();
    array.push_back(std::move(v));
}

const PlistValue* PlistValue::find(const std::string& key) const {
    if (type != Type::Dict) return nullptr;
    for (const auto& [k, v] : dict)
        if (k == key) return &v;
    return nullptr;
}

PlistValue* PlistValue::find(const std::string& key) {
    return const_cast<PlistValue*>(static_cast<const PlistValue*>(this)->find(key));
}

PlistValue& PlistValue::operator[](const std::string& key) {
    if (type != Type::Dict) *this = makeDict();
    if (PlistValue* v = find(key)) return *v;
    // Growing the vector can move its entries, so references and pointers from earlier lookups may
    // dangle afterwards.
    dict.emplace_back(key, PlistValue());
    return dict.back().second;
}

bool PlistValue::erase(const std::string& key) {
    if (type != Type::Dict) return false;
    for (auto it = dict.begin(); it != dict.end(); ++it) {
        if (it->first == key) {
            dict.erase(it);
            return true;
        }
    }
    return false;
}

bool PlistValue::operator==(const PlistValue& o) const {
    if (type != o.type) return false;
    switch (type) {
    case Type::String: return text == o.text;
    case Type::Integer: return integer == o.integer;
    case Type::Real: return real == o.real;
    case Type::Boolean: return boolean == o.boolean;
    case Type::Array: return array == o.array;
    // Order counts: the same pairs added in another order compare unequal.
    case Type::Dict: return dict == o.dict;
    }
    return false;
}

} // namespace platform
